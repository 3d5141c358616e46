// The black windows over the monitors the clock does not use. Input over
// them closes the saver as input over the clock does.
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

CBlankWnd::CBlankWnd(HWND hWndClock) : m_hWndClock(hWndClock), m_ptLast(-1, -1) {}

BOOL CBlankWnd::Create(const RECT& rect) {
  // The registration's buffer is shared with the clock window's class:
  // keep a copy of this one's name.
  static char s_szClassName[96];
  if (!s_szClassName[0]) {
    LPCSTR pszName =
        AfxRegisterWndClass(0, nullptr, (HBRUSH)::GetStockObject(BLACK_BRUSH), nullptr);
    strncpy(s_szClassName, pszName, sizeof s_szClassName - 1);
  }
  // Owned by the clock window, so that it goes with it.
  return CreateEx(WS_EX_TOPMOST | WS_EX_NOACTIVATE, s_szClassName, "", WS_POPUP | WS_VISIBLE,
                  rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_hWndClock,
                  nullptr, nullptr);
}

void CBlankWnd::PostNcDestroy() { delete this; }

void CBlankWnd::CloseSaver() { ::PostMessageA(m_hWndClock, WM_CLOSE, 0, 0); }

BOOL CBlankWnd::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(nullptr);
  return TRUE;
}

void CBlankWnd::OnMouseMove(UINT nFlags, CPoint point) {
  // As over the clock: the first report only tells where the pointer rests.
  if (m_ptLast.x == -1 && m_ptLast.y == -1)
    m_ptLast = point;
  else if (point.x != m_ptLast.x || point.y != m_ptLast.y)
    CloseSaver();
  CWnd::OnMouseMove(nFlags, point);
}

void CBlankWnd::OnLButtonDown(UINT nFlags, CPoint point) {
  CloseSaver();
  CWnd::OnLButtonDown(nFlags, point);
}

void CBlankWnd::OnMButtonDown(UINT nFlags, CPoint point) {
  CloseSaver();
  CWnd::OnMButtonDown(nFlags, point);
}

void CBlankWnd::OnRButtonDown(UINT nFlags, CPoint point) {
  CloseSaver();
  CWnd::OnRButtonDown(nFlags, point);
}

void CBlankWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  CloseSaver();
  CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CBlankWnd::OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  CloseSaver();
  CWnd::OnSysKeyDown(nChar, nRepCnt, nFlags);
}
