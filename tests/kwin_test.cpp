// The program on a virtual KWin: fractional scales drawn for through a
// viewport. (KDE's own lock is the session scenarios'.)
#include <gtest/gtest.h>

#include <string>

#include "clocks.h"
#include "drawwnd.h"
#include "image.h"
#include "kwin.h"
#include "process.h"

using namespace harness;

namespace {

// KWin at the fractional scale 1.5: the clock drawn in the output's own
// pixels (1200 x 900 for 800 x 600 layout units) through a viewport, as
// sharp as at scale 1: one colour on black, no blended edges, the banner's
// glyphs 8 x 13 pixels where the view puts them. A frame drawn before the
// compositor told the surface its scale may still be scaled; the sharp one
// must follow.
TEST(Kwin, DrawsInPhysicalPixelsAtAFractionalScale) {
  Kwin kwin(800, 600, 1.5);
  Process saver(SaverCommand(), kwin.Env());
  Image img;
  std::string shown;
  ASSERT_TRUE(WaitFor(
      [&] {
        img = kwin.Shot();
        shown = img.width == 1200 && img.height == 900 ? DecodeFace(img).digits : "";
        return ShowsRecentTime(shown) && SingleColour(img).has_value();
      },
      15000))
      << shown << " " << Describe(img);
  EXPECT_EQ(BannerFaults(img, BannerFont), "");
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

}  // namespace
