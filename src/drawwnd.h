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

  // One whole frame of the time into the current OpenGL context, swapped
  // on pDC; the shown second is then that time's.
  void Draw(CDC* pDC, const CTime& time);
  // The frame of the time drawn, not shown: the next colour, the digits,
  // the banner.
  void Render(const CTime& time);
  void DrawDigit(int x, int y, int z, int nValue);
  void DrawSeparator(int x, int y, int z);
  // The credit line near the top-left, from the built-in 8 x 13 font.
  void DrawBanner();

 protected:
  HGLRC m_hRC;
  int m_nWidth;
  int m_nHeight;
  CTime m_time;    // the second shown
  UINT m_nDrawMs;  // what the last frame drawn ahead took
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
  // Timer 1, aimed at the lead before the next second of the wall clock
  // (just past it where the system has no precise wait).
  void SetClockTimer();
  // How long before a second its frame is begun.
  UINT LeadMs() const;
  // The second it is, by the clock the frames are timed by.
  CTime TimeNow() const;
  // At the clock timer: the next second's frame drawn ahead and shown at
  // its boundary, or the second it is, at once.
  void ShowTheSecond();
};

// Milliseconds from a system time (100 ns units) to nMarginMs past the next
// whole second: 1 to 1000 ms, plus the margin.
UINT DelayToNextSecond(ULONGLONG ullNow, UINT nMarginMs);
// Milliseconds from a system time to nLeadMs before the next whole second;
// 0 where that is past.
UINT DelayToFrameAhead(ULONGLONG ullNow, UINT nLeadMs);

// 8 x 13 glyphs for the codes 32 to 126; each row a byte, the bottom row
// first, the leftmost pixel in the most significant bit.
extern const unsigned char BannerFont[95][13];

// The colour generator: integers 0 to 32767 from a 32-bit linear
// congruential state, seeded once per process.
void SeedColour(unsigned int nSeed);
int NextColour();

#endif
