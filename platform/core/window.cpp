// Window classes, the window table, default processing, and the window
// calls, which leave to the backend only what its window system does.
#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "core.h"

namespace {

// Keyed by class name. Entries are not erased, and a std::map does not move its nodes, so the
// pointers CoreFindClass returns stay good as more classes are registered.
std::map<std::string, WNDCLASSA> s_classes;
// Owns every CoreWindow. A pointer from CoreFindWindow dies when CoreRemoveWindow erases the
// entry, which can happen inside any message handler, so look the handle up again after sending.
std::map<HWND, std::unique_ptr<CoreWindow>> s_windows;

}  // namespace

// Takes ownership of window; a record already held under the same handle is deleted.
void CoreAddWindow(HWND hWnd, CoreWindow* window) { s_windows[hWnd].reset(window); }

CoreWindow* CoreFindWindow(HWND hWnd) {
  auto it = s_windows.find(hWnd);
  return it == s_windows.end() ? nullptr : it->second.get();
}

void CoreRemoveWindow(HWND hWnd) {
  // Drops the window's timers and queued messages, so that GetMessageA does not hand out any for a
  // handle that is gone.
  CoreForgetWindow(hWnd);
  s_windows.erase(hWnd);
}

// Returns a copy of the handles, so callers can send messages while handlers create or destroy
// windows. A handle in it may be stale by the time it is reached and must be looked up again.
std::vector<HWND> CoreWindows() {
  std::vector<HWND> handles;
  for (auto& [hWnd, window] : s_windows) handles.push_back(hWnd);
  return handles;
}

LRESULT CoreSend(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CoreWindow* window = CoreFindWindow(hWnd);
  return window ? window->proc(hWnd, message, wParam, lParam) : 0;
}

void CoreSendToTopLevels(UINT message, WPARAM wParam, LPARAM lParam) {
  // A handler may destroy windows: send only to those still there.
  for (HWND hWnd : CoreWindows())
    if (CoreWindow* window = CoreFindWindow(hWnd); window && window->topLevel)
      CoreSend(hWnd, message, wParam, lParam);
}

void CoreInvalidate(CoreWindow* window) {
  window->invalid = true;
  // GetMessageA waits until kSettleMs after this time before it paints. For a window not yet
  // painted, 0 puts that moment far in the past, so its first paint is due at once.
  window->invalidatedAt = window->painted ? CoreNowMs() : 0;
}

namespace {

// Stores a new size and sends WM_SIZE; with repaint, the window is painted
// again as Windows would: whole where its class asks for the dimension that
// changed, else where it grew.
void Resize(HWND hWnd, CoreWindow* window, int width, int height, bool repaint) {
  // MoveWindow stores the new size itself, so a later report of the same size through CoreResized
  // stops here and sends no second WM_SIZE.
  if (width == window->width && height == window->height) return;
  // From 800x600 to 700x600 nothing grew, so the window is repainted only if its class has
  // CS_HREDRAW; from 800x600 to 900x600 it is repainted either way.
  bool whole = (width != window->width && (window->classStyle & CS_HREDRAW)) ||
               (height != window->height && (window->classStyle & CS_VREDRAW));
  bool grew = width > window->width || height > window->height;
  window->width = width;
  window->height = height;
  // Everything that uses the record comes before WM_SIZE, whose handler may destroy the window.
  if (repaint && (whole || grew)) CoreInvalidate(window);
  CoreSend(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

// Shows a window, or gives one that is shown the activation.
void Show(HWND hWnd, CoreWindow* window, bool activate) {
  if (!window->visible) {
    window->visible = true;
    CoreBackend()->Show(hWnd, activate);
  } else if (activate && window->topLevel) {
    CoreBackend()->Activate(hWnd);
  }
  CoreBackend()->Flush();
}

}  // namespace

void CoreResized(HWND hWnd, int width, int height) {
  // The lambda copies the arguments and calls this function again, so a kept event meets the same
  // checks when it is delivered. The window may have ended by then, hence the lookup below.
  if (CoreKeep([=] { CoreResized(hWnd, width, height); })) return;
  if (CoreWindow* window = CoreFindWindow(hWnd)) Resize(hWnd, window, width, height, true);
}

bool CoreAnyActive() {
  for (auto& [hWnd, window] : s_windows)
    if (window->active) return true;
  return false;
}

// WM_ACTIVATEAPP goes out only when the activation enters or leaves the program. When it passes
// from window A to window B of ours, A's loss marks B with fromOwnWindow and names B in
// WM_ACTIVATE; B's gain then finds the mark and sends no WM_ACTIVATEAPP. A repeated report of the
// same state does nothing.
void CoreSetActive(HWND hWnd, bool active, HWND hWndOther) {
  if (CoreKeep([=] { CoreSetActive(hWnd, active, hWndOther); })) return;
  CoreWindow* window = CoreFindWindow(hWnd);
  if (!window || window->active == active) return;
  if (active) {
    // Worked out before the window is marked active, since CoreAnyActive would count the window
    // itself afterwards.
    bool entering = !CoreAnyActive() && !window->fromOwnWindow;
    window->active = true;
    window->fromOwnWindow = false;
    if (entering) CoreSendToTopLevels(WM_ACTIVATEAPP, TRUE, 0);
    CoreSend(hWnd, WM_NCACTIVATE, TRUE, 0);
    CoreSend(hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
    return;
  }
  window->active = false;
  // A handle that is not in the table, or is the window itself, counts as no window of ours:
  // WM_ACTIVATE then carries null and the program is told it lost the activation.
  CoreWindow* other = hWndOther != hWnd ? CoreFindWindow(hWndOther) : nullptr;
  if (other)
    other->fromOwnWindow = true;
  else
    hWndOther = nullptr;
  CoreSend(hWnd, WM_NCACTIVATE, FALSE, 0);
  CoreSend(hWnd, WM_ACTIVATE, WA_INACTIVE, (LPARAM)hWndOther);
  if (!hWndOther) CoreSendToTopLevels(WM_ACTIVATEAPP, FALSE, 0);
}

void CoreUserActiveElsewhere() {
  if (CoreKeep([] { CoreUserActiveElsewhere(); })) return;
  if (!CoreAnyActive()) CoreSendToTopLevels(WM_ACTIVATEAPP, FALSE, 0);
}

// The record stays in the table until WM_NCDESTROY has been handled, so that both destroy messages
// can reach the window procedure. CoreRemoveWindow must therefore come last.
void CoreEndWindow(HWND hWnd) {
  // Ended by another delivery before this one came, it has nothing to hear.
  if (CoreKeep([=] {
        if (CoreFindWindow(hWnd)) CoreEndWindow(hWnd);
      }))
    return;
  // Owned windows go first, as on Windows.
  for (HWND other : CoreWindows())
    if (CoreWindow* window = CoreFindWindow(other); window && window->owner == hWnd)
      CoreEndWindow(other);
  CoreSend(hWnd, WM_DESTROY, 0, 0);
  // The WM_DESTROY handler may already have ended the window. The backend is then left alone, and
  // the two calls after this find nothing to do.
  if (CoreFindWindow(hWnd)) CoreBackend()->DropWindow(hWnd);
  CoreSend(hWnd, WM_NCDESTROY, 0, 0);
  CoreRemoveWindow(hWnd);
}

void CoreResetState() {
  // Owned windows end with their owners, before their turn comes.
  for (HWND hWnd : CoreWindows())
    if (CoreFindWindow(hWnd)) CoreEndWindow(hWnd);
  // After the windows, because their destroy handlers may still post messages or a quit request,
  // which must not outlive the reset.
  CoreResetQueue();
  CoreResetPointer();
}

const WNDCLASSA* CoreFindClass(LPCSTR lpClassName) {
  auto it = s_classes.find(lpClassName ? lpClassName : "");
  return it == s_classes.end() ? nullptr : &it->second;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
  std::string name = lpWndClass->lpszClassName;
  if (s_classes.count(name)) {
    CoreFail(ERROR_CLASS_ALREADY_EXISTS, "RegisterClass: %s exists", name.c_str());
    return 0;
  }
  // Copies the structure but not the strings it points to; the map's key is a copy of the name.
  s_classes[name] = *lpWndClass;
  // The first class gets 0xC001, the next 0xC002. The numbers stay distinct because classes are
  // not removed.
  return (ATOM)(0xC000 + s_classes.size());
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM) {
  switch (Msg) {
    case WM_NCCREATE:
      // CreateWindowExA takes 0 as a refusal, so a procedure that passes WM_NCCREATE on here must
      // get TRUE.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint clears the invalid flag. Without it GetMessageA would go on returning WM_PAINT
      // for this window.
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_NCACTIVATE:
      return TRUE;
    case WM_SYSCOMMAND:
      // Windows keeps the low four bits of the command for its own use, so they are masked off
      // before comparing: 0xF063 still counts as SC_CLOSE, 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) CoreSend(hWnd, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam) {
  const WNDCLASSA* cls = CoreFindClass(lpClassName);
  bool connected = CoreBackend()->Connect();
  if (!cls || !connected) {
    CoreFail(ERROR_CANNOT_FIND_WND_CLASS, "CreateWindowEx: %s",
             connected ? "no such window class" : "no display");
    return nullptr;
  }
  CoreWindow record;
  record.proc = cls->lpfnWndProc;
  record.classStyle = cls->style;
  record.topLevel = (dwStyle & WS_CHILD) == 0;
  record.topmost = record.topLevel && (dwExStyle & WS_EX_TOPMOST) != 0;
  record.width = std::max(1, nWidth);
  record.height = std::max(1, nHeight);
  // For a top-level window hWndParent is the owner and must be in the table, where CoreEndWindow
  // looks for owned windows. For a child it is the parent, which is only checked for null here and
  // then goes to NewWindow.
  if (record.topLevel) {
    if (hWndParent && !CoreFindWindow(hWndParent)) {
      CoreFail(ERROR_INVALID_WINDOW_HANDLE, "CreateWindowEx: the owner %p is not a window of ours",
               (void*)hWndParent);
      return nullptr;
    }
    record.owner = hWndParent;
  } else if (!hWndParent) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "CreateWindowEx: a child window needs a parent");
    return nullptr;
  }
  std::string why;
  HWND hWnd = nullptr;
  CoreWindow* window = nullptr;
  {
    // In the table before what the window system says of it is delivered.
    BackendCall call;
    window = call->NewWindow(record, *cls, dwExStyle, X, Y, hWndParent, &hWnd, why);
    if (window) CoreAddWindow(hWnd, window);
  }
  if (!window) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "CreateWindowEx: %s", why.c_str());
    return nullptr;
  }
  CREATESTRUCTA cs = {};
  cs.lpCreateParams = lpParam;
  cs.hInstance = hInstance;
  cs.hMenu = hMenu;
  cs.hwndParent = hWndParent;
  cs.cx = window->width;
  cs.cy = window->height;
  cs.x = X;
  cs.y = Y;
  cs.style = (LONG)dwStyle;
  cs.lpszName = lpWindowName;
  cs.lpszClass = lpClassName;
  cs.dwExStyle = dwExStyle;
  // WM_NCCREATE refuses with 0, WM_CREATE with -1. After a refused WM_NCCREATE, WM_CREATE is not
  // sent.
  if (!CoreSend(hWnd, WM_NCCREATE, 0, (LPARAM)&cs) ||
      CoreSend(hWnd, WM_CREATE, 0, (LPARAM)&cs) == -1) {
    CoreEndWindow(hWnd);
    // The last error is what the window's handlers left, as on Windows.
    CoreFail(GetLastError(), "CreateWindowEx: the window refused its creation");
    return nullptr;
  }
  // Created visible, it is shown as ShowWindow(SW_SHOW) would: activated,
  // whatever its extended style (WS_EX_NOACTIVATE only keeps clicks from
  // activating a window, and clicks never do here).
  if (dwStyle & WS_VISIBLE)
    Show(hWnd, window, true);
  else
    CoreBackend()->Flush();
  return hWnd;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  CoreWindow* window = CoreFindWindow(hWnd);
  if (!window) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "ShowWindow: %p is not a window of ours", (void*)hWnd);
    return FALSE;
  }
  // Read before Show sets the flag: the result tells whether the window was visible before the
  // call.
  BOOL wasVisible = window->visible;
  if (nCmdShow == SW_SHOW || nCmdShow == SW_SHOWNOACTIVATE) Show(hWnd, window, nCmdShow == SW_SHOW);
  return wasVisible;
}

// As on Windows, the window has its new size (and WM_SIZE) before this
// returns; a top-level window's place is in screen coordinates.
BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  CoreWindow* window = CoreFindWindow(hWnd);
  if (!window) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "MoveWindow: %p is not a window of ours", (void*)hWnd);
    return FALSE;
  }
  int width = std::max(1, nWidth), height = std::max(1, nHeight);
  // The window system is told first, so a WM_SIZE handler that draws finds the move already
  // requested and flushed.
  CoreBackend()->Move(hWnd, X, Y, width, height);
  CoreBackend()->Flush();
  Resize(hWnd, window, width, height, bRepaint);
  return TRUE;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  if (!CoreFindWindow(hWnd)) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "DestroyWindow: %p is not a window of ours", (void*)hWnd);
    return FALSE;
  }
  CoreEndWindow(hWnd);
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  bool connected = CoreBackend()->Connect();
  if (!hWnd || !connected) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "GetClientRect: %s",
             connected ? "no window" : "no display");
    return FALSE;
  }
  // The table answers for our own windows with the stored size; any other handle is left to the
  // backend.
  if (CoreWindow* window = CoreFindWindow(hWnd)) {
    *lpRect = RECT{0, 0, window->width, window->height};
    return TRUE;
  }
  std::string why;
  if (CoreBackend()->ForeignClientRect(hWnd, lpRect, why)) return TRUE;
  CoreFail(ERROR_INVALID_WINDOW_HANDLE, "GetClientRect: %s", why.c_str());
  return FALSE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  bool connected = CoreBackend()->Connect();
  if (!connected || !lpPoints) {
    CoreFail(ERROR_INVALID_PARAMETER, "MapWindowPoints: %s",
             connected ? "no points" : "no display");
    return 0;
  }
  POINT offset = {};
  std::string why;
  // Windows differ only by a shift, so one offset serves all the points.
  if (!CoreBackend()->Offset(hWndFrom, hWndTo, &offset, why)) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "MapWindowPoints: %s", why.c_str());
    return 0;
  }
  for (UINT i = 0; i < cPoints; ++i) {
    lpPoints[i].x += offset.x;
    lpPoints[i].y += offset.y;
  }
  // The low word holds x and the high word y, 16 bits each: an offset of (-10, 20) returns
  // 0x0014FFF6.
  return MAKELONG(offset.x, offset.y);
}
