// CBlankWnd: a monitor other than the clock's, kept black while the saver
// runs, so that nothing on it burns in or stays readable.
#ifndef VESMOR_BLANKWND_H
#define VESMOR_BLANKWND_H

#include "framework.h"

class CBlankWnd : public CWnd {
 public:
  // hWndClock: the saver's clock window, which owns it and which gets the
  // input over it.
  explicit CBlankWnd(HWND hWndClock);

  // Opens the window over the rectangle (virtual-screen coordinates), above
  // all others, without taking the activation from the clock window.
  BOOL Create(const RECT& rect);

 protected:
  HWND m_hWndClock;

  void PostNcDestroy() override;

  // Keys, clicks and pointer motion go on to the clock window, whose rules
  // close the saver; the cursor stays hidden.
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  DECLARE_MESSAGE_MAP()

 private:
  // The pointer message, in the clock window's coordinates, so that a
  // pointer that comes to rest here and one that moves on are told apart as
  // over the clock.
  void PassPointer(UINT message, UINT nFlags, CPoint point);
  void PassKey(UINT message, UINT nChar, UINT nRepCnt, UINT nFlags);
};

#endif
