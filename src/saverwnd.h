// CSaverWnd: the full-screen clock that closes at the first sign of a user.
#ifndef VESMOR_SAVERWND_H
#define VESMOR_SAVERWND_H

#include <vector>

#include "drawwnd.h"

class CSaverWnd : public CDrawWnd {
 public:
  CSaverWnd();
  ~CSaverWnd() override;

  // Opens the window over the whole primary screen, above all others, and
  // covers every other monitor in black; lays itself out again when the
  // monitors change.
  BOOL Create();
  using CDrawWnd::Create;

 protected:
  CPoint m_ptLast;
  std::vector<HWND> m_hBlankWnds;  // the black windows beside the clock

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnDestroy();
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg BOOL OnNcActivate(BOOL bActive);
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg void OnActivateApp(BOOL bActive, DWORD dwThreadID);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnDisplayChange(UINT nImageDepth, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void Close();
  // A black window over every monitor but the primary one, moving, opening
  // and closing the ones there are.
  void CoverOtherMonitors();
};

#endif
