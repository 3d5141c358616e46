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
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

#endif
