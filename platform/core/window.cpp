// Window classes and default processing: the parts of windows that need no
// window system.
#include <map>
#include <string>

#include "core.h"

namespace {

std::map<std::string, WNDCLASSA> s_classes;

}  // namespace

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
  s_classes[name] = *lpWndClass;
  return (ATOM)(0xC000 + s_classes.size());
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM) {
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
      if ((wParam & 0xFFF0) == SC_CLOSE) BackendSend(hWnd, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}
