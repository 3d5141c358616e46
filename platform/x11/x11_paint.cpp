// The paint cycle and device contexts (a window's DC is its handle), the
// cursor and the one stock brush.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "x11_internal.h"

namespace {

struct PaintState {
  Cursor invisibleCursor = 0;
  HWND cursorWindow = nullptr;  // the window WM_SETCURSOR was last sent to
};
PaintState s;

}  // namespace

void X11SetCursorWindow(HWND hWnd) { s.cursorWindow = hWnd; }

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  X11Window* win = X11FindWindow(X11FromHwnd(hWnd));
  *lpPaint = PAINTSTRUCT{};
  if (!win) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "BeginPaint: 0x%lx is not a window of ours",
             X11FromHwnd(hWnd));
    return nullptr;
  }
  win->invalid = false;
  win->painted = true;
  lpPaint->hdc = (HDC)hWnd;
  lpPaint->rcPaint = RECT{0, 0, win->width, win->height};
  return lpPaint->hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

HDC WINAPI GetDC(HWND hWnd) {
  if (!X11FindWindow(X11FromHwnd(hWnd))) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "GetDC: 0x%lx is not a window of ours",
             X11FromHwnd(hWnd));
    return nullptr;
  }
  return (HDC)hWnd;
}

int WINAPI ReleaseDC(HWND, HDC hDC) { return hDC ? 1 : 0; }

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
  Display* dpy = X11Display();
  if (!dpy || !s.cursorWindow || !X11FindWindow(X11FromHwnd(s.cursorWindow))) return nullptr;
  Window w = X11FromHwnd(s.cursorWindow);
  if (hCursor) {
    XDefineCursor(dpy, w, (Cursor)(uintptr_t)hCursor);
    return nullptr;
  }
  if (!s.invisibleCursor) {
    // A 1 x 1 cursor with nothing set in its mask shows nothing.
    static const char bits[1] = {0};
    Pixmap blank = XCreateBitmapFromData(dpy, w, bits, 1, 1);
    XColor black = {};
    s.invisibleCursor = XCreatePixmapCursor(dpy, blank, blank, &black, &black, 0, 0);
    XFreePixmap(dpy, blank);
  }
  XDefineCursor(dpy, w, s.invisibleCursor);
  return nullptr;
}

// The one stock object a window class may take for its background.
HGDIOBJ WINAPI GetStockObject(int i) {
  static char s_blackBrush;
  return i == BLACK_BRUSH ? &s_blackBrush : nullptr;
}
