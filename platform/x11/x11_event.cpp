// X events become the messages Windows would send or post: paint requests,
// size changes, activation, keys, buttons, pointer motion with the cursor
// request before it, the end of a window destroyed with its parent, and
// monitors that changed.
#include <X11/keysym.h>

#include "x11_internal.h"

namespace {

// As Windows does: a window is told which window of ours takes the
// activation from it (or none), and the application only when the
// activation enters or leaves it, in every top-level window.
void SetActive(Window w, X11Window* win, bool active) {
  if (win->active == active) return;
  HWND hWnd = X11ToHwnd(w);
  if (active) {
    bool entering = !CoreAnyActive() && !win->fromOwnWindow;
    win->active = true;
    win->fromOwnWindow = false;
    if (entering) CoreSendToTopLevels(WM_ACTIVATEAPP, TRUE, 0);
    CoreSend(hWnd, WM_NCACTIVATE, TRUE, 0);
    CoreSend(hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
    return;
  }
  win->active = false;
  Window focus = 0;
  int revert;
  XGetInputFocus(X11Display(), &focus, &revert);
  X11Window* other = focus != w ? X11FindWindow(focus) : nullptr;
  if (other) other->fromOwnWindow = true;
  HWND hWndOther = other ? X11ToHwnd(focus) : nullptr;
  CoreSend(hWnd, WM_NCACTIVATE, FALSE, 0);
  CoreSend(hWnd, WM_ACTIVATE, WA_INACTIVE, (LPARAM)hWndOther);
  if (!hWndOther) CoreSendToTopLevels(WM_ACTIVATEAPP, FALSE, 0);
}

UINT VirtualKey(KeySym sym) {
  // Letters and digits are their upper-case ASCII codes.
  if (sym >= XK_a && sym <= XK_z) return (UINT)(sym - XK_a + 'A');
  if (sym >= XK_0 && sym <= XK_9) return (UINT)sym;
  switch (sym) {
    case XK_space:
      return VK_SPACE;
    case XK_Return:
      return VK_RETURN;
    case XK_Escape:
      return VK_ESCAPE;
    case XK_Tab:
      return VK_TAB;
    case XK_BackSpace:
      return VK_BACK;
    case XK_Shift_L:
    case XK_Shift_R:
      return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
      return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
      return VK_MENU;
    case XK_F10:
      return VK_F10;
    default:
      return 0;
  }
}

void TranslateKey(HWND hWnd, XKeyEvent* event) {
  KeySym sym = XLookupKeysym(event, 0);
  bool altHeld = (event->state & Mod1Mask) != 0;
  // Windows sends keys typed with Alt, Alt itself and F10 (the menu key) as
  // system keys.
  bool system = altHeld || sym == XK_Alt_L || sym == XK_F10;
  // lParam: repeat count 1, the scan code in bits 16-23 (X keycodes are the
  // kernel's key codes plus 8, and those are the PC scan codes for the main
  // keys), and the Alt flag.
  LPARAM lParam = 1 | (LPARAM)((event->keycode - 8) & 0xFF) << 16;
  if (altHeld) lParam |= (LPARAM)KF_ALTDOWN << 16;
  CorePost(hWnd, system ? WM_SYSKEYDOWN : WM_KEYDOWN, VirtualKey(sym), lParam);
}

void Translate(XEvent& event) {
  if (X11DisplayChanged(&event)) {
    // As Windows tells every top-level window: bits a pixel, and the
    // primary monitor's size.
    RECT primary = X11PrimaryMonitor();
    CoreSendToTopLevels(WM_DISPLAYCHANGE, 24,
                        MAKELPARAM(primary.right - primary.left, primary.bottom - primary.top));
    return;
  }
  Window w = event.xany.window;
  if (event.type == DestroyNotify) w = event.xdestroywindow.window;
  X11Window* win = X11FindWindow(w);
  if (!win) {
    // A host's window that a child of ours fills.
    if (event.type == ConfigureNotify)
      X11ParentResized(w, event.xconfigure.width, event.xconfigure.height);
    return;
  }
  HWND hWnd = X11ToHwnd(w);
  switch (event.type) {
    case Expose:
      CoreInvalidate(win);
      break;
    case ConfigureNotify:
      if (event.xconfigure.width != win->width || event.xconfigure.height != win->height) {
        win->width = event.xconfigure.width;
        win->height = event.xconfigure.height;
        if (win->classStyle & (CS_HREDRAW | CS_VREDRAW)) CoreInvalidate(win);
        CoreSend(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(win->width, win->height));
      }
      break;
    case MapNotify:
      // A window shown to be activated takes the focus now that it can;
      // without a window manager nobody else would give it the keyboard.
      if (win->activateOnMap) {
        win->activateOnMap = false;
        XSetInputFocus(X11Display(), w, RevertToParent, CurrentTime);
      }
      break;
    case FocusIn:
    case FocusOut:
      if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab ||
          event.xfocus.detail == NotifyInferior || event.xfocus.detail == NotifyPointer)
        break;
      if (win->topLevel) SetActive(w, win, event.type == FocusIn);
      break;
    case KeyPress:
      TranslateKey(hWnd, &event.xkey);
      break;
    case ButtonPress: {
      static const UINT kButtons[] = {0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
      if (event.xbutton.button >= 1 && event.xbutton.button <= 3)
        CorePost(hWnd, kButtons[event.xbutton.button], 0,
                 MAKELPARAM(event.xbutton.x, event.xbutton.y));
      break;
    }
    case EnterNotify:
    case MotionNotify:
      // The pointer is over the window: it may set its cursor, as on Windows.
      X11SetCursorWindow(hWnd);
      CoreSend(hWnd, WM_SETCURSOR, (WPARAM)hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      if (event.type == MotionNotify && X11FindWindow(w))
        CorePost(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(event.xmotion.x, event.xmotion.y));
      break;
    case DestroyNotify:
      // Gone with its parent: end it as DestroyWindow would.
      X11EndWindow(w, true);
      break;
    default:
      break;
  }
}

}  // namespace

bool BackendFlush() {
  Display* dpy = X11Display();
  if (!dpy) return false;
  XFlush(dpy);
  return XEventsQueued(dpy, QueuedAlready) > 0;
}

int BackendFd() {
  Display* dpy = X11Display();
  return dpy ? ConnectionNumber(dpy) : -1;
}

void BackendReadEvents(bool sync) {
  Display* dpy = X11Display();
  if (!dpy) return;
  if (sync) XSync(dpy, False);
  // Only what has arrived by now: under a flood, reading until none is left
  // would never return to the timers.
  int count = XPending(dpy);
  for (int i = 0; i < count; ++i) {
    XEvent event;
    XNextEvent(dpy, &event);
    Translate(event);
  }
}
