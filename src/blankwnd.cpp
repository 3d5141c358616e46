// The black windows over the monitors the clock does not use. Input over
// them is the clock window's to judge, as if it had come to the clock.
#include "blankwnd.h"

#include <cstring>

CBlankWnd::CBlankWnd(HWND hWndClock) : m_hWndClock(hWndClock) {}

BOOL CBlankWnd::Create(const RECT& rect) {
  // The registration's buffer is shared with the clock window's class:
  // keep a copy of this one's name.
  static char s_szClassName[96];
  if (!s_szClassName[0]) {
    LPCSTR pszName =
        AfxRegisterWndClass(0, nullptr, (HBRUSH)::GetStockObject(BLACK_BRUSH), nullptr);
    strncpy(s_szClassName, pszName, sizeof s_szClassName - 1);
  }
  // Owned by the clock window, so that it goes with it. Created hidden and
  // shown without the activation: a window created visible is activated
  // (WS_EX_NOACTIVATE only keeps clicks from doing it), and the clock
  // window would take that for the user switching away.
  if (!CreateEx(WS_EX_TOPMOST | WS_EX_NOACTIVATE, s_szClassName, "", WS_POPUP, rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, m_hWndClock, nullptr, nullptr))
    return FALSE;
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  return TRUE;
}

void CBlankWnd::PostNcDestroy() { delete this; }

LRESULT CBlankWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETCURSOR:
      ::SetCursor(nullptr);
      return TRUE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // In the clock window's coordinates, so that a pointer that comes to
      // rest here and one that moves on are told apart as over the clock.
      POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
      ::MapWindowPoints(m_hWnd, m_hWndClock, &pt, 1);
      ::PostMessageA(m_hWndClock, message, wParam, MAKELPARAM(pt.x, pt.y));
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      ::PostMessageA(m_hWndClock, message, wParam, lParam);
      return 0;
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}
