// The paint cycle and device contexts (a window's DC is its handle), and
// the one stock brush.
#include "core.h"

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  CoreWindow* window = CoreFindWindow(hWnd);
  *lpPaint = PAINTSTRUCT{};
  if (!window) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "BeginPaint: %p is not a window of ours", (void*)hWnd);
    return nullptr;
  }
  window->invalid = false;
  window->painted = true;
  lpPaint->hdc = (HDC)hWnd;
  lpPaint->rcPaint = RECT{0, 0, window->width, window->height};
  return lpPaint->hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

HDC WINAPI GetDC(HWND hWnd) {
  if (!CoreFindWindow(hWnd)) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "GetDC: %p is not a window of ours", (void*)hWnd);
    return nullptr;
  }
  return (HDC)hWnd;
}

int WINAPI ReleaseDC(HWND, HDC hDC) { return hDC ? 1 : 0; }

// The one stock object a window class may take for its background.
HGDIOBJ WINAPI GetStockObject(int i) {
  static char s_blackBrush;
  return i == BLACK_BRUSH ? &s_blackBrush : nullptr;
}
