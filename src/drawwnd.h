// CDrawWnd: the window that shows the clock, and the frame it draws.
#ifndef VESMOR_DRAWWND_H
#define VESMOR_DRAWWND_H

#include "framework.h"

class CDrawWnd : public CWnd {
 public:
  explicit CDrawWnd(BOOL bAutoDelete);
  ~CDrawWnd() override;

  virtual BOOL Create(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                      CCreateContext* pContext);

  // One whole frame into the current OpenGL context, swapped on pDC.
  void Draw(CDC* pDC);
  void DrawDigit(int x, int y, int z, int nValue);
  void DrawSeparator(int x, int y, int z);
  // The credit line near the top-left, from the built-in 8 x 13 font.
  void DrawBanner();

 protected:
  HGLRC m_hRC;
  int m_nWidth;
  int m_nHeight;
  CTime m_time;
  BOOL m_bAutoDelete;

  static LPCSTR s_pszClassName;
  static int s_nGLInit;

  void PostNcDestroy() override;

  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnTimeChange();
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  DECLARE_MESSAGE_MAP()

 private:
  void InitGL(HDC hDC);
  // Viewport and perspective for a client area of this size.
  void SetView(int cx, int cy);
  // Timer 1, aimed just past the next second of the wall clock.
  void SetClockTimer();
  // A frame now, and the timer aimed at the next second.
  void DrawAndAim();
};

// Milliseconds from a system time (100 ns units) to nMarginMs past the next
// whole second: 1 to 1000 ms, plus the margin.
UINT DelayToNextSecond(ULONGLONG ullNow, UINT nMarginMs);

// 8 x 13 glyphs for the codes 32 to 126; each row a byte, the bottom row
// first, the leftmost pixel in the most significant bit.
extern const unsigned char BannerFont[95][13];

// The colour generator: integers 0 to 32767 from a 32-bit linear
// congruential state, seeded once per process.
void SeedColour(unsigned int nSeed);
int NextColour();

#endif
