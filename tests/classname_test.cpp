// Each window class keeps its own name, though the framework hands names
// back in a buffer that the next registration overwrites.
#include <gtest/gtest.h>

#include <string>

#include "blankwnd.h"
#include "drawwnd.h"
#include "offscreen_backend.h"

namespace {

// Reads the drawing window's registered class name.
class ClassNameOf : public CDrawWnd {
 public:
  ClassNameOf() : CDrawWnd(FALSE) {}
  static std::string Name() { return s_pszClassName ? s_pszClassName : ""; }
};

TEST(ClassNames, DrawingWindowKeepsItsClassAfterAnotherIsRegistered) {
  OffscreenBackend backend(320, 240);
  CDrawWnd* pClock = new CDrawWnd(TRUE);
  ASSERT_TRUE(pClock->Create(0, WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0, nullptr));
  std::string clockClass = ClassNameOf::Name();
  ASSERT_FALSE(clockClass.empty());

  CBlankWnd* pBlank = new CBlankWnd(pClock->m_hWnd);
  ASSERT_TRUE(pBlank->Create(CRect(0, 0, 10, 10)));
  EXPECT_EQ(ClassNameOf::Name(), clockClass);
  // And a second drawing window gets the drawing class, not the black one.
  EXPECT_NE(std::string(AfxRegisterWndClass(0, nullptr, (HBRUSH)GetStockObject(BLACK_BRUSH))),
            clockClass);
  CDrawWnd* pSecond = new CDrawWnd(TRUE);
  EXPECT_TRUE(pSecond->Create(0, WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0, nullptr));
  EXPECT_EQ(ClassNameOf::Name(), clockClass);
}

}  // namespace
