// The program on a virtual KWin: fractional scales drawn for through a
// viewport, and KDE's own lock.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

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

// KDE's own lock (KWin 5.27's kscreenlocker): the lock coming ends the
// saver; a saver started while the session is locked never gets the
// keyboard, and ends at the first key typed at the lock once the user has
// been away. (KWin shows nothing of it while locked, nor lets it be read.)
TEST(Kwin, TheLockEndsItAndAKeyTypedAtTheLockEndsOneStartedUnderIt) {
  Kwin kwin(800, 600, 1, true);
  Process saver(SaverCommand(), kwin.Env());
  std::string shown;
  ASSERT_TRUE(
      WaitFor([&] { return ShowsRecentTime(shown = DecodeFace(kwin.Shot()).digits); }, 15000))
      << shown;
  ASSERT_TRUE(kwin.Lock());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0) << "the saver stayed over the lock";
  Process under(SaverCommand(), kwin.Env());
  ASSERT_TRUE(WaitFor([&] { return TimesSaid(under.Stderr(), "the user is away") > 0; }, 10000))
      << under.Stderr();
  ASSERT_TRUE(under.Running());
  ASSERT_TRUE(kwin.Input({"key", std::to_string(KEY_A)}));
  EXPECT_EQ(under.Wait(kInputEndsItMs), 0) << "the key typed at the lock did not end the saver";
  EXPECT_EQ(Troubles(saver.Stderr()), "");
  EXPECT_EQ(Troubles(under.Stderr()), "");
}

}  // namespace
