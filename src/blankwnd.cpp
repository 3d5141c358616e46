// The black windows over the monitors the clock does not use. Input over
// them is the clock window's to judge, as if it had come to the clock.
#include "blankwnd.h"

#include <cstring>

BEGIN_MESSAGE_MAP(CBlankWnd, CWnd)
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_MBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_SYSKEYDOWN()
END_MESSAGE_MAP()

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

BOOL CBlankWnd::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(nullptr);
  return TRUE;
}

void CBlankWnd::PassPointer(UINT message, UINT nFlags, CPoint point) {
  ::MapWindowPoints(m_hWnd, m_hWndClock, &point, 1);
  ::PostMessageA(m_hWndClock, message, nFlags, MAKELPARAM(point.x, point.y));
}

void CBlankWnd::PassKey(UINT message, UINT nChar, UINT nRepCnt, UINT nFlags) {
  ::PostMessageA(m_hWndClock, message, nChar, MAKELPARAM(nRepCnt, nFlags));
}

void CBlankWnd::OnMouseMove(UINT nFlags, CPoint point) { PassPointer(WM_MOUSEMOVE, nFlags, point); }
void CBlankWnd::OnLButtonDown(UINT nFlags, CPoint point) {
  PassPointer(WM_LBUTTONDOWN, nFlags, point);
}
void CBlankWnd::OnMButtonDown(UINT nFlags, CPoint point) {
  PassPointer(WM_MBUTTONDOWN, nFlags, point);
}
void CBlankWnd::OnRButtonDown(UINT nFlags, CPoint point) {
  PassPointer(WM_RBUTTONDOWN, nFlags, point);
}
void CBlankWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  PassKey(WM_KEYDOWN, nChar, nRepCnt, nFlags);
}
void CBlankWnd::OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  PassKey(WM_SYSKEYDOWN, nChar, nRepCnt, nFlags);
}
