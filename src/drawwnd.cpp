// The drawing window: its OpenGL set-up, its timer, and the clock face.
#include "drawwnd.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

const int kClockTimer = 1;

// The seven segments of a digit, each a pointed hexagon 20 units thick,
// as offsets from the digit's lower-left corner: upper left, top, upper
// right, middle, lower right, bottom, lower left.
const GLshort kSegments[7][6][2] = {
    {{0, 111}, {10, 101}, {20, 111}, {20, 179}, {10, 189}, {0, 179}},
    {{11, 190}, {21, 200}, {79, 200}, {89, 190}, {79, 180}, {21, 180}},
    {{80, 179}, {90, 189}, {100, 179}, {100, 111}, {90, 101}, {80, 111}},
    {{11, 100}, {21, 110}, {79, 110}, {89, 100}, {79, 90}, {21, 90}},
    {{80, 89}, {90, 99}, {100, 89}, {100, 21}, {90, 11}, {80, 21}},
    {{11, 10}, {21, 20}, {79, 20}, {89, 10}, {79, 0}, {21, 0}},
    {{0, 89}, {10, 99}, {20, 89}, {20, 21}, {10, 11}, {0, 21}},
};

// Lit segments of each digit value, bit n for segment n + 1.
const unsigned char kSegmentTable[10] = {
    0x77,  // 0: 1 2 3 5 6 7
    0x14,  // 1: 3 5
    0x6E,  // 2: 2 3 4 6 7
    0x3E,  // 3: 2 3 4 5 6
    0x1D,  // 4: 1 3 4 5
    0x3B,  // 5: 1 2 4 5 6
    0x7B,  // 6: 1 2 4 5 6 7
    0x16,  // 7: 2 3 5
    0x7F,  // 8: all
    0x3F,  // 9: 1 2 3 4 5 6
};

unsigned int s_nColourState = 0;

// Tens digit of a minute or second, found by ranges.
int TensOf(int nValue) {
  if (nValue < 10) return 0;
  if (nValue < 20) return 1;
  if (nValue < 30) return 2;
  if (nValue < 40) return 3;
  if (nValue < 50) return 4;
  return 5;
}

}  // namespace

void SeedColour(unsigned int nSeed) { s_nColourState = nSeed; }

int NextColour() {
  s_nColourState = s_nColourState * 214013u + 2531011u;
  return (int)((s_nColourState >> 16) & 0x7FFF);
}

LPCSTR CDrawWnd::s_pszClassName = nullptr;
int CDrawWnd::s_nGLInit = 0;

BEGIN_MESSAGE_MAP(CDrawWnd, CWnd)
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_CREATE()
END_MESSAGE_MAP()

CDrawWnd::CDrawWnd(BOOL bAutoDelete)
    : m_hRC(nullptr), m_nWidth(0), m_nHeight(0), m_bAutoDelete(bAutoDelete) {}

CDrawWnd::~CDrawWnd() {}

BOOL CDrawWnd::Create(DWORD dwExStyle, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT, CCreateContext*) {
  // No CS_OWNDC: every frame takes a fresh device context.
  if (!s_pszClassName)
    s_pszClassName = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
  return CreateEx(dwExStyle, s_pszClassName, "", dwStyle, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top,
                  pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr, nullptr);
}

void CDrawWnd::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

int CDrawWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
  ::SetTimer(m_hWnd, kClockTimer, 1000, nullptr);
  return 0;
}

void CDrawWnd::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kClockTimer) {
    CWnd::OnTimer(nIDEvent);
    return;
  }
  CClientDC dc(this);
  Draw(&dc);
}

void CDrawWnd::OnPaint() {
  CPaintDC dc(this);
  if (s_nGLInit == 0) InitGL(dc.m_hDC);
  Draw(&dc);
}

void CDrawWnd::OnSize(UINT nType, int cx, int cy) {
  // The view keeps the size of the first paint.
  CWnd::OnSize(nType, cx, cy);
}

void CDrawWnd::InitGL(HDC hDC) {
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 32;
  pfd.iLayerType = PFD_MAIN_PLANE;
  int nFormat = ::ChoosePixelFormat(hDC, &pfd);
  ::SetPixelFormat(hDC, nFormat, &pfd);

  m_hRC = ::wglCreateContext(hDC);
  ::wglMakeCurrent(hDC, m_hRC);

  RECT rect;
  GetClientRect(&rect);
  m_nWidth = rect.right - rect.left;
  m_nHeight = rect.bottom - rect.top;

  // The perspective goes into the model-view matrix; the projection matrix
  // stays the identity. A window of no height gets a square view rather
  // than an infinite aspect.
  double dAspect = m_nHeight > 0 ? (double)m_nWidth / m_nHeight : 1.0;
  gluPerspective(45.0, dAspect, 1.0, 1000.0);
  glViewport(0, 0, m_nWidth, m_nHeight);

  SeedColour((unsigned int)::time(nullptr));
  ++s_nGLInit;
}

void CDrawWnd::Draw(CDC* pDC) {
  const int z = -800;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

  float fRed = NextColour() / 32767.0f;
  float fGreen = NextColour() / 32767.0f;
  float fBlue = NextColour() / 32767.0f;
  glColor3f(fRed, fGreen, fBlue);

  m_time = CTime::GetCurrentTime();
  int nHour = m_time.GetHour();
  int nMinute = m_time.GetMinute();
  int nSecond = m_time.GetSecond();

  glPushMatrix();
  glTranslatef(-355.0f, -100.0f, 0.0f);

  int nTens = nHour < 10 ? 0 : (nHour < 20 ? 1 : 2);
  DrawDigit(0, 0, z, nTens);
  DrawDigit(110, 0, z, nHour - 10 * nTens);
  DrawSeparator(220, 0, z);

  nTens = TensOf(nMinute);
  DrawDigit(250, 0, z, nTens);
  DrawDigit(360, 0, z, nMinute - 10 * nTens);
  DrawSeparator(470, 0, z);

  nTens = TensOf(nSecond);
  DrawDigit(500, 0, z, nTens);
  DrawDigit(610, 0, z, nSecond - 10 * nTens);

  glPopMatrix();

  ::SwapBuffers(pDC->m_hDC);
}

void CDrawWnd::DrawDigit(int x, int y, int z, int nValue) {
  if (nValue < 0 || nValue > 9) return;  // never passed; draw nothing
  for (int nSegment = 0; nSegment < 7; ++nSegment) {
    if (!(kSegmentTable[nValue] & (1 << nSegment))) continue;
    glBegin(GL_POLYGON);
    for (const GLshort* v : kSegments[nSegment])
      glVertex3s((GLshort)(x + v[0]), (GLshort)(y + v[1]), (GLshort)z);
    glEnd();
  }
}

void CDrawWnd::DrawSeparator(int x, int y, int z) {
  glBegin(GL_POLYGON);
  glVertex3s((GLshort)x, (GLshort)y, (GLshort)z);
  glVertex3s((GLshort)x, (GLshort)(y + 15), (GLshort)z);
  glVertex3s((GLshort)(x + 15), (GLshort)(y + 15), (GLshort)z);
  glVertex3s((GLshort)(x + 15), (GLshort)y, (GLshort)z);
  glEnd();
}
