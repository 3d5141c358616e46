// The saver-mode window: full screen, topmost, no cursor, closed by input.
#include "saverwnd.h"

#include "blankwnd.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CSaverWnd, CDrawWnd)
ON_WM_SYSCOMMAND()
ON_WM_DESTROY()
ON_WM_SETCURSOR()
ON_WM_NCACTIVATE()
ON_WM_ACTIVATE()
ON_WM_ACTIVATEAPP()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_MBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_SYSKEYDOWN()
ON_WM_DISPLAYCHANGE()
END_MESSAGE_MAP()

CSaverWnd::CSaverWnd() : CDrawWnd(TRUE), m_ptLast(-1, -1) {}

CSaverWnd::~CSaverWnd() {}

namespace {

// Every monitor but the primary one, where the clock is, goes black. Of one
// that overlaps the primary (a mirror, a monitor spanning several) only the
// part beyond it does, in up to four bands around it: the system shows the
// clock on that monitor too where they overlap, and nothing may hide it
// there.
BOOL CALLBACK CollectOtherMonitor(HMONITOR hMonitor, HDC, LPRECT, LPARAM lParam) {
  MONITORINFO mi = {};
  mi.cbSize = sizeof mi;
  if (!::GetMonitorInfoA(hMonitor, &mi) || (mi.dwFlags & MONITORINFOF_PRIMARY)) return TRUE;
  std::vector<RECT>& bands = *reinterpret_cast<std::vector<RECT>*>(lParam);
  const RECT& r = mi.rcMonitor;
  // The overlap with the primary screen, whose corner is at 0, 0.
  RECT o = {std::max(r.left, (LONG)0), std::max(r.top, (LONG)0),
            std::min(r.right, (LONG)::GetSystemMetrics(SM_CXSCREEN)),
            std::min(r.bottom, (LONG)::GetSystemMetrics(SM_CYSCREEN))};
  if (o.left >= o.right || o.top >= o.bottom) {
    bands.push_back(r);
    return TRUE;
  }
  for (const RECT& band :
       {RECT{r.left, r.top, r.right, o.top}, RECT{r.left, o.bottom, r.right, r.bottom},
        RECT{r.left, o.top, o.left, o.bottom}, RECT{o.right, o.top, r.right, o.bottom}})
    if (band.left < band.right && band.top < band.bottom) bands.push_back(band);
  return TRUE;
}

}  // namespace

BOOL CSaverWnd::Create() {
  CRect rect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  if (!CDrawWnd::Create(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, rect, nullptr, 0, nullptr))
    return FALSE;
  CoverOtherMonitors();
  return TRUE;
}

void CSaverWnd::CoverOtherMonitors() {
  std::vector<RECT> places;
  ::EnumDisplayMonitors(nullptr, nullptr, CollectOtherMonitor, (LPARAM)&places);
  // The black windows there are go to the first places, in order; windows
  // are opened for places beyond them, and closed when places are fewer.
  for (size_t i = 0; i < places.size(); ++i) {
    const RECT& r = places[i];
    if (i < m_hBlankWnds.size()) {
      ::MoveWindow(m_hBlankWnds[i], r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    } else {
      CBlankWnd* pWnd = new CBlankWnd(m_hWnd);
      if (pWnd->Create(r)) m_hBlankWnds.push_back(pWnd->m_hWnd);  // else it deleted itself
    }
  }
  while (m_hBlankWnds.size() > places.size()) {
    ::DestroyWindow(m_hBlankWnds.back());
    m_hBlankWnds.pop_back();
  }
}

void CSaverWnd::OnDisplayChange(UINT nImageDepth, int cx, int cy) {
  // Monitors came, went or moved: the clock takes the primary one as it is
  // now (its view follows through WM_SIZE) and every other one goes black.
  ::MoveWindow(m_hWnd, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
               TRUE);
  CoverOtherMonitors();
  // The change may have moved the pointer, or the windows under it: its
  // next report only tells where it rests.
  m_ptLast = CPoint(-1, -1);
  CDrawWnd::OnDisplayChange(nImageDepth, cx, cy);
}

void CSaverWnd::Close() { ::PostMessageA(m_hWnd, WM_CLOSE, 0, 0); }

void CSaverWnd::OnSysCommand(UINT nID, LPARAM lParam) {
  // No second saver from a screen-save command; closing is up to input.
  if (nID == SC_SCREENSAVE || nID == SC_CLOSE) return;
  CDrawWnd::OnSysCommand(nID, lParam);
}

void CSaverWnd::OnDestroy() {
  ::PostQuitMessage(0);
  CDrawWnd::OnDestroy();
}

BOOL CSaverWnd::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(nullptr);
  return TRUE;
}

BOOL CSaverWnd::OnNcActivate(BOOL bActive) {
  if (!bActive) return FALSE;
  return CDrawWnd::OnNcActivate(bActive);
}

void CSaverWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  // The activation passing to one of the saver's own windows (a black one
  // over another monitor) is not the user's doing.
  bool bToOwnWindow = pWndOther && CWnd::FromHandlePermanent(pWndOther->m_hWnd);
  if (nState == WA_INACTIVE && !bToOwnWindow) Close();
  CDrawWnd::OnActivate(nState, pWndOther, bMinimized);
}

void CSaverWnd::OnActivateApp(BOOL bActive, DWORD dwThreadID) {
  if (!bActive) Close();
  CDrawWnd::OnActivateApp(bActive, dwThreadID);
}

void CSaverWnd::OnMouseMove(UINT nFlags, CPoint point) {
  // The first report only tells where the pointer rests.
  if (m_ptLast.x == -1 && m_ptLast.y == -1)
    m_ptLast = point;
  else if (point.x != m_ptLast.x || point.y != m_ptLast.y)
    Close();
  CDrawWnd::OnMouseMove(nFlags, point);
}

void CSaverWnd::OnLButtonDown(UINT nFlags, CPoint point) {
  Close();
  CDrawWnd::OnLButtonDown(nFlags, point);
}

void CSaverWnd::OnMButtonDown(UINT nFlags, CPoint point) {
  Close();
  CDrawWnd::OnMButtonDown(nFlags, point);
}

void CSaverWnd::OnRButtonDown(UINT nFlags, CPoint point) {
  Close();
  CDrawWnd::OnRButtonDown(nFlags, point);
}

void CSaverWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  Close();
  CDrawWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CSaverWnd::OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  Close();
  CDrawWnd::OnSysKeyDown(nChar, nRepCnt, nFlags);
}
