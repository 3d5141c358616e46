// CBlankWnd: a monitor other than the clock's, kept black while the saver
// runs, so that nothing on it burns in or stays readable.
#ifndef VESMOR_BLANKWND_H
#define VESMOR_BLANKWND_H

#include "framework.h"

class CBlankWnd : public CWnd {
 public:
  // hWndClock: the saver's clock window, which owns it and which input over
  // it closes.
  explicit CBlankWnd(HWND hWndClock);

  // Opens the window over the rectangle (virtual-screen coordinates), above
  // all others, without taking the activation from the clock window.
  BOOL Create(const RECT& rect);

 protected:
  HWND m_hWndClock;
  CPoint m_ptLast;

  void PostNcDestroy() override;

  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  DECLARE_MESSAGE_MAP()

 private:
  void CloseSaver();
};

#endif
