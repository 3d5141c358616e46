// Windows, messages, timers, the paint cycle, input, cursor and metrics of
// the Win32 subset, over Xlib. X events become the messages Windows would
// send or post; the queue is read the way GetMessage reads it: posted and
// input messages first, then the quit request, then paint, then timers.
#include "x11_internal.h"

#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <poll.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

struct Timer {
  HWND hWnd;
  UINT_PTR id;
  int64_t period;  // ms
  int64_t due;     // ms on the monotonic clock
};

Display* s_display = nullptr;
bool s_displayTried = false;
RECT s_primary = {0, 0, 0, 0};  // primary monitor, in root coordinates
Cursor s_invisibleCursor = 0;
int s_lastXError = 0;
DWORD s_lastError = 0;

std::map<std::string, WNDCLASSA> s_classes;
std::map<Window, X11Window> s_windows;
std::deque<MSG> s_queue;
std::vector<Timer> s_timers;
bool s_quitPosted = false;
int s_quitCode = 0;
HWND s_cursorWindow = nullptr;  // the window WM_SETCURSOR was sent to

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// X errors are expected (a foreign window may vanish at any time): note
// them for the caller that checks, say nothing.
int OnXError(Display*, XErrorEvent* event) {
  s_lastXError = event->error_code;
  return 0;
}

// A lost connection leaves nothing to show: end quietly.
int OnXIOError(Display*) { _exit(1); }

// The primary monitor as RandR 1.5 lists it (the one marked primary, else
// the first); the whole screen where the server knows no monitors.
void FindPrimaryMonitor(Display* dpy) {
  int screen = DefaultScreen(dpy);
  s_primary = RECT{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
  int eventBase, errorBase, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor) ||
      major * 100 + minor < 105)
    return;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(dpy, RootWindow(dpy, screen), True, &count);
  if (!monitors) return;
  if (count > 0) {
    const XRRMonitorInfo* m = &monitors[0];
    for (int i = 0; i < count; ++i)
      if (monitors[i].primary) m = &monitors[i];
    if (m->width > 0 && m->height > 0)
      s_primary = RECT{m->x, m->y, m->x + m->width, m->y + m->height};
  }
  XRRFreeMonitors(monitors);
}

// Runs a request and reports whether the server refused it.
template <typename F>
bool Trapped(Display* dpy, F request) {
  XSync(dpy, False);
  s_lastXError = 0;
  request();
  XSync(dpy, False);
  return s_lastXError != 0;
}

LRESULT Send(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  X11Window* win = X11FindWindow(X11FromHwnd(hWnd));
  if (!win) return 0;
  return win->proc(hWnd, message, wParam, lParam);
}

void Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg = {};
  msg.hwnd = hWnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = (DWORD)NowMs();
  s_queue.push_back(msg);
}

// The last part of a window's life, whoever began it: WM_DESTROY, the X
// window goes (unless the server took it already), WM_NCDESTROY.
void Destroy(Window w, bool serverGone) {
  HWND hWnd = X11ToHwnd(w);
  Send(hWnd, WM_DESTROY, 0, 0);
  X11ReleaseGL(w);
  Display* dpy = X11Display();
  X11Window* win = X11FindWindow(w);
  if (!serverGone) XDestroyWindow(dpy, w);
  if (win && win->colormap) XFreeColormap(dpy, win->colormap);
  s_timers.erase(std::remove_if(s_timers.begin(), s_timers.end(),
                                [&](const Timer& t) { return t.hWnd == hWnd; }),
                 s_timers.end());
  s_queue.erase(
      std::remove_if(s_queue.begin(), s_queue.end(), [&](const MSG& m) { return m.hwnd == hWnd; }),
      s_queue.end());
  if (s_cursorWindow == hWnd) s_cursorWindow = nullptr;
  Send(hWnd, WM_NCDESTROY, 0, 0);
  s_windows.erase(w);
}

void SetActive(Window w, X11Window* win, bool active) {
  if (win->active == active) return;
  win->active = active;
  HWND hWnd = X11ToHwnd(w);
  if (active) {
    Send(hWnd, WM_ACTIVATEAPP, TRUE, 0);
    Send(hWnd, WM_NCACTIVATE, TRUE, 0);
    Send(hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
  } else {
    Send(hWnd, WM_NCACTIVATE, FALSE, 0);
    Send(hWnd, WM_ACTIVATE, WA_INACTIVE, 0);
    Send(hWnd, WM_ACTIVATEAPP, FALSE, 0);
  }
}

UINT VirtualKey(XKeyEvent* event) {
  KeySym sym = XLookupKeysym(event, 0);
  if (sym >= XK_a && sym <= XK_z) return (UINT)(sym - XK_a + 'A');
  if (sym >= XK_0 && sym <= XK_9) return (UINT)sym;
  switch (sym) {
    case XK_space:
      return 0x20;
    case XK_Return:
      return 0x0D;
    case XK_Escape:
      return 0x1B;
    case XK_Tab:
      return 0x09;
    case XK_BackSpace:
      return 0x08;
    case XK_Shift_L:
    case XK_Shift_R:
      return 0x10;
    case XK_Control_L:
    case XK_Control_R:
      return 0x11;
    case XK_Alt_L:
    case XK_Alt_R:
      return 0x12;
    default:
      return 0;
  }
}

void Translate(XEvent& event) {
  Window w = event.xany.window;
  if (event.type == DestroyNotify) w = event.xdestroywindow.window;
  X11Window* win = X11FindWindow(w);
  if (!win) return;
  HWND hWnd = X11ToHwnd(w);
  switch (event.type) {
    case Expose:
      win->invalid = true;
      break;
    case ConfigureNotify:
      if (event.xconfigure.width != win->width || event.xconfigure.height != win->height) {
        win->width = event.xconfigure.width;
        win->height = event.xconfigure.height;
        if (win->classStyle & (CS_HREDRAW | CS_VREDRAW)) win->invalid = true;
        Send(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(win->width, win->height));
      }
      break;
    case MapNotify:
      // A new top-level window is activated, as on Windows; without a window
      // manager nobody else would give it the keyboard.
      if (win->topLevel) XSetInputFocus(X11Display(), w, RevertToParent, CurrentTime);
      break;
    case FocusIn:
    case FocusOut:
      if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab ||
          event.xfocus.detail == NotifyInferior || event.xfocus.detail == NotifyPointer)
        break;
      if (win->topLevel) SetActive(w, win, event.type == FocusIn);
      break;
    case KeyPress: {
      bool alt = (event.xkey.state & Mod1Mask) != 0 || XLookupKeysym(&event.xkey, 0) == XK_Alt_L ||
                 XLookupKeysym(&event.xkey, 0) == XK_F10;
      LPARAM lParam = 1 | (LPARAM)((event.xkey.keycode - 8) & 0xFF) << 16;
      if (event.xkey.state & Mod1Mask) lParam |= 1 << 29;
      Post(hWnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, VirtualKey(&event.xkey), lParam);
      break;
    }
    case ButtonPress: {
      static const UINT kButtons[] = {0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
      if (event.xbutton.button >= 1 && event.xbutton.button <= 3)
        Post(hWnd, kButtons[event.xbutton.button], 0, MAKELPARAM(event.xbutton.x, event.xbutton.y));
      break;
    }
    case EnterNotify:
    case MotionNotify:
      // The pointer is over the window: it may set its cursor, as on Windows.
      s_cursorWindow = hWnd;
      Send(hWnd, WM_SETCURSOR, (WPARAM)hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      if (event.type == MotionNotify && X11FindWindow(w))
        Post(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(event.xmotion.x, event.xmotion.y));
      break;
    case DestroyNotify:
      // Gone with its parent: end it as DestroyWindow would.
      Destroy(w, true);
      break;
    default:
      break;
  }
}

void ReadEvents() {
  Display* dpy = X11Display();
  if (!dpy) return;
  while (XPending(dpy)) {
    XEvent event;
    XNextEvent(dpy, &event);
    Translate(event);
  }
}

void WaitForEvents() {
  int64_t timeout = -1;
  int64_t now = NowMs();
  for (const Timer& t : s_timers)
    timeout = timeout < 0 ? std::max<int64_t>(0, t.due - now)
                          : std::min(timeout, std::max<int64_t>(0, t.due - now));
  Display* dpy = X11Display();
  if (!dpy) {
    if (timeout > 0) usleep((useconds_t)timeout * 1000);
    return;
  }
  XFlush(dpy);
  if (XEventsQueued(dpy, QueuedAlready)) return;
  struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
  poll(&pfd, 1, (int)std::min<int64_t>(timeout, 1 << 30));
}

}  // namespace

int __argc = 0;
char** __argv = nullptr;

Display* X11Display() {
  if (!s_displayTried) {
    s_displayTried = true;
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
    s_display = XOpenDisplay(nullptr);
    if (s_display) FindPrimaryMonitor(s_display);
  }
  return s_display;
}

X11Window* X11FindWindow(Window w) {
  auto it = s_windows.find(w);
  return it == s_windows.end() ? nullptr : &it->second;
}

DWORD WINAPI GetLastError(void) { return s_lastError; }
void WINAPI SetLastError(DWORD dwErrCode) { s_lastError = dwErrCode; }

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
  std::string name = lpWndClass->lpszClassName;
  if (s_classes.count(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  s_classes[name] = *lpWndClass;
  return (ATOM)(0xC000 + s_classes.size());
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam) {
  auto cls = s_classes.find(lpClassName ? lpClassName : "");
  Display* dpy = X11Display();
  if (cls == s_classes.end() || !dpy) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  bool child = (dwStyle & WS_CHILD) != 0;
  Window parent = X11FromHwnd(hWndParent);
  XWindowAttributes parentAttrs;
  if (child) {
    // The parent may be any window on the display, ours or a host's.
    if (!parent || Trapped(dpy, [&] { XGetWindowAttributes(dpy, parent, &parentAttrs); })) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  } else {
    parent = DefaultRootWindow(dpy);
    XGetWindowAttributes(dpy, parent, &parentAttrs);
    // Screen coordinates start at the primary monitor's corner.
    X += s_primary.left;
    Y += s_primary.top;
  }
  int screen = XScreenNumberOfScreen(parentAttrs.screen);
  Window root = RootWindow(dpy, screen);

  X11Window win = {};
  win.proc = cls->second.lpfnWndProc;
  win.classStyle = cls->second.style;
  win.style = dwStyle;
  win.exStyle = dwExStyle;
  win.topLevel = !child;
  win.width = std::max(1, nWidth);
  win.height = std::max(1, nHeight);
  if (XVisualInfo* vi = X11ChooseGLVisual(dpy, screen)) {
    win.visual = *vi;
    win.glVisual = true;
  } else {
    win.visual.visual = DefaultVisual(dpy, screen);
    win.visual.depth = DefaultDepth(dpy, screen);
  }

  XSetWindowAttributes attrs = {};
  unsigned long mask = CWBorderPixel | CWBackPixmap | CWEventMask | CWColormap;
  // A colormap of the window's own visual and a border pixel let a child
  // have another depth than a foreign parent.
  win.colormap = XCreateColormap(dpy, root, win.visual.visual, AllocNone);
  attrs.colormap = win.colormap;
  attrs.border_pixel = 0;
  attrs.background_pixmap = None;  // the frame covers every pixel
  attrs.event_mask = ExposureMask | StructureNotifyMask;
  if (!child) {
    // Only top-level windows take input: a preview leaves it to its host.
    attrs.event_mask |=
        KeyPressMask | ButtonPressMask | PointerMotionMask | EnterWindowMask | FocusChangeMask;
    if (dwExStyle & WS_EX_TOPMOST) {
      attrs.override_redirect = True;
      mask |= CWOverrideRedirect;
    }
  }
  Window w = 0;
  if (Trapped(dpy, [&] {
        w = XCreateWindow(dpy, parent, X, Y, (unsigned)win.width, (unsigned)win.height, 0,
                          win.visual.depth, InputOutput, win.visual.visual, mask, &attrs);
      })) {
    // The parent went away meanwhile.
    XFreeColormap(dpy, win.colormap);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  s_windows[w] = win;
  HWND hWnd = X11ToHwnd(w);

  CREATESTRUCTA cs = {};
  cs.lpCreateParams = lpParam;
  cs.hInstance = hInstance;
  cs.hMenu = hMenu;
  cs.hwndParent = hWndParent;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.x = X;
  cs.y = Y;
  cs.style = (LONG)dwStyle;
  cs.lpszName = lpWindowName;
  cs.lpszClass = lpClassName;
  cs.dwExStyle = dwExStyle;
  if (!Send(hWnd, WM_NCCREATE, 0, (LPARAM)&cs) || Send(hWnd, WM_CREATE, 0, (LPARAM)&cs) == -1) {
    Destroy(w, false);
    return nullptr;
  }
  if (dwStyle & WS_VISIBLE) {
    XMapWindow(dpy, w);
    if (dwExStyle & WS_EX_TOPMOST) XRaiseWindow(dpy, w);
  }
  XFlush(dpy);
  return hWnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  if (!X11FindWindow(X11FromHwnd(hWnd))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Destroy(X11FromHwnd(hWnd), false);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
  Display* dpy = X11Display();
  if (!hWnd || !dpy) return FALSE;
  XWindowAttributes attrs;
  return !Trapped(dpy, [&] { XGetWindowAttributes(dpy, X11FromHwnd(hWnd), &attrs); });
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_NCACTIVATE:
      return TRUE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) Send(hWnd, WM_CLOSE, 0, 0);
      return 0;
    default:
      (void)lParam;
      return 0;
  }
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND, UINT, UINT) {
  for (;;) {
    ReadEvents();
    if (!s_queue.empty()) {
      *lpMsg = s_queue.front();
      s_queue.pop_front();
      return TRUE;
    }
    if (s_quitPosted) {
      s_quitPosted = false;
      *lpMsg = MSG{};
      lpMsg->message = WM_QUIT;
      lpMsg->wParam = (WPARAM)s_quitCode;
      return FALSE;
    }
    for (auto& [w, win] : s_windows) {
      if (win.invalid) {
        *lpMsg = MSG{};
        lpMsg->hwnd = X11ToHwnd(w);
        lpMsg->message = WM_PAINT;
        return TRUE;
      }
    }
    int64_t now = NowMs();
    for (Timer& t : s_timers) {
      if (t.due <= now) {
        // Ticks fall due at fixed multiples of the period from the start;
        // ticks missed while busy are not made up.
        t.due += t.period;
        if (t.due <= now) t.due += (now - t.due) / t.period * t.period + t.period;
        *lpMsg = MSG{};
        lpMsg->hwnd = t.hWnd;
        lpMsg->message = WM_TIMER;
        lpMsg->wParam = t.id;
        lpMsg->time = (DWORD)now;
        return TRUE;
      }
    }
    WaitForEvents();
  }
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
  return Send(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!X11FindWindow(X11FromHwnd(hWnd))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Post(hWnd, Msg, wParam, lParam);
  return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode) {
  s_quitPosted = true;
  s_quitCode = nExitCode;
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC) {
  if (!X11FindWindow(X11FromHwnd(hWnd))) return 0;
  int64_t period = std::max<UINT>(uElapse, 10);
  KillTimer(hWnd, nIDEvent);
  s_timers.push_back(Timer{hWnd, nIDEvent, period, NowMs() + period});
  return nIDEvent;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  auto it = std::remove_if(s_timers.begin(), s_timers.end(),
                           [&](const Timer& t) { return t.hWnd == hWnd && t.id == uIDEvent; });
  BOOL found = it != s_timers.end();
  s_timers.erase(it, s_timers.end());
  return found;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  X11Window* win = X11FindWindow(X11FromHwnd(hWnd));
  *lpPaint = PAINTSTRUCT{};
  if (!win) return nullptr;
  win->invalid = false;
  lpPaint->hdc = (HDC)hWnd;
  lpPaint->rcPaint = RECT{0, 0, win->width, win->height};
  return lpPaint->hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

HDC WINAPI GetDC(HWND hWnd) { return X11FindWindow(X11FromHwnd(hWnd)) ? (HDC)hWnd : nullptr; }

int WINAPI ReleaseDC(HWND, HDC hDC) { return hDC ? 1 : 0; }

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  Display* dpy = X11Display();
  if (!hWnd || !dpy) return FALSE;
  if (X11Window* win = X11FindWindow(X11FromHwnd(hWnd))) {
    *lpRect = RECT{0, 0, win->width, win->height};
    return TRUE;
  }
  XWindowAttributes attrs;
  if (Trapped(dpy, [&] { XGetWindowAttributes(dpy, X11FromHwnd(hWnd), &attrs); })) return FALSE;
  *lpRect = RECT{0, 0, attrs.width, attrs.height};
  return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
  Display* dpy = X11Display();
  if (!dpy || !s_cursorWindow) return nullptr;
  Window w = X11FromHwnd(s_cursorWindow);
  if (hCursor) {
    XDefineCursor(dpy, w, (Cursor)(uintptr_t)hCursor);
    return nullptr;
  }
  if (!s_invisibleCursor) {
    // A 1 x 1 cursor with nothing set in its mask shows nothing.
    static const char bits[1] = {0};
    Pixmap blank = XCreateBitmapFromData(dpy, w, bits, 1, 1);
    XColor black = {};
    s_invisibleCursor = XCreatePixmapCursor(dpy, blank, blank, &black, &black, 0, 0);
    XFreePixmap(dpy, blank);
  }
  XDefineCursor(dpy, w, s_invisibleCursor);
  return nullptr;
}

int WINAPI GetSystemMetrics(int nIndex) {
  if (!X11Display()) return 0;
  switch (nIndex) {
    case SM_CXSCREEN:
      return s_primary.right - s_primary.left;
    case SM_CYSCREEN:
      return s_primary.bottom - s_primary.top;
    default:
      return 0;
  }
}

int WINAPI LoadStringA(HINSTANCE, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) return 0;
  for (int i = 0; i < x11StringCount; ++i) {
    if (x11StringTable[i].id != uID) continue;
    int n = std::min((int)strlen(x11StringTable[i].text), cchBufferMax - 1);
    memcpy(lpBuffer, x11StringTable[i].text, (size_t)n);
    lpBuffer[n] = '\0';
    return n;
  }
  lpBuffer[0] = '\0';
  return 0;
}

int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  return strcasecmp(lpString1, lpString2);
}
