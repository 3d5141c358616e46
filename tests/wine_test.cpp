// The Windows build under Wine on Xvfb: the clock and banner on screen, the
// cursor hidden, another program taking the keyboard, and the preview's
// life cycle inside a Windows host window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "clocks.h"
#include "drawwnd.h"
#include "image.h"
#include "process.h"
#include "wine.h"
#include "x11_session.h"
#include "xserver.h"

namespace {

using namespace harness;

class WineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = NoWindowsBuild(WineScr()); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(NoWine(), "");
  }
  void TearDown() override { EndWine(); }
};

struct SaverCase {
  const char* name;
  std::vector<std::string> args;
  bool focusElsewhere = false;  // ends as another program takes the keyboard, else on a key
};

// The tests of one monitor run without a window manager: under openbox,
// Wine reports a resting pointer at other coordinates of a fullscreen
// window while the manager settles it, which the saver rightly takes for a
// movement. Without one, the saver's window closes later (the monitor tests
// run under openbox, with the pointer resting before the saver starts, and
// the plain bound).
const int kUnmanagedWineEndsItMs = kInputEndsItMs + kUnmanagedWineCloseDelayMs;

std::ostream& operator<<(std::ostream& os, const SaverCase& c) { return os << c.name; }

class WineSaverTest : public WineTest, public ::testing::WithParamInterface<SaverCase> {};

TEST_P(WineSaverTest, ShowsTimeAndBannerFullScreenHidesTheCursorAndEnds) {
  const SaverCase& c = GetParam();
  Xvfb x(800, 600);
  Display* dpy = x.Dpy();
  Process saver(WineSaver(c.args), WineEnv(x));
  Window w = WaitForSaverWindow(dpy, 800, 600, 30000);
  ASSERT_NE(w, 0u) << "no full-screen window with a frame; " << saver.Stderr();

  Image img = Capture(dpy, w);
  std::string shown = DecodeFace(img).digits;
  EXPECT_TRUE(ShowsRecentTime(shown)) << "shows " << shown << ", the time is " << DigitsNow();
  EXPECT_TRUE(SingleColour(img).has_value());

  EXPECT_EQ(BannerFaults(img, BannerFont), "");

  // The pointer's first report only tells where it rests; no cursor shows.
  MovePointer(dpy, 100, 100);
  EXPECT_TRUE(WaitFor([&] { return CursorPixels(dpy) == 0; }, 5000)) << "the cursor shows";
  ASSERT_TRUE(saver.Running()) << "closed when the pointer came to rest";

  // Every other input is the Wine session's (session_tests).
  if (c.focusElsewhere) {
    ASSERT_TRUE(FocusElsewhere(dpy));
  } else {
    PressKey(dpy, "a");
  }
  EXPECT_EQ(saver.Wait(kUnmanagedWineEndsItMs), std::optional<int>(0));
}

// The other command lines are the session scenario's (Wine's rows there).
INSTANTIATE_TEST_SUITE_P(Modes, WineSaverTest,
                         ::testing::Values(SaverCase{"SlashS", {"/s"}},
                                           SaverCase{"SlashSFocusElsewhere", {"/s"}, true}),
                         [](const ::testing::TestParamInfo<SaverCase>& p) { return p.param.name; });

// On a real X server's outputs, the primary moved right of the other one
// under a resting pointer, on either output (xrandr, as a user rearranging
// monitors does): the pointer stays where it is on the screen, yet its
// Windows coordinates change with the primary's corner. The saver runs on,
// and the user's real motion ends it.
class WinePrimaryMovedTest : public WineTest, public ::testing::WithParamInterface<int> {};

TEST_P(WinePrimaryMovedTest, UnderARestingPointerIsNoMove) {
  // Wine 10 tells a program where the pointer is before it has read the
  // new layout (the server moved the pointer with its output: a report at
  // a new place, the monitors still the old ones, no message before it),
  // and after it places the pointer by the old screen, so that motion over
  // part of the new one reports one place: nothing a Windows program sees
  // tells a move of the system's from the user's there.
  if (int version = WineMajorVersion(); version >= 10)
    GTEST_SKIP() << "Wine " << version
                 << " reports the pointer by the old layout after outputs move";
  std::optional<Xorg> x;
  try {
    x.emplace();
  } catch (const XorgUnavailable& e) {
    GTEST_SKIP() << e.what();
  }
  ASSERT_TRUE(x->SetOutputs({{0, 0, 1024, 768, true}, {1024, 0, 800, 600, false}}));
  WhiteDesktop(x->Dpy());
  const int restX = GetParam();
  MovePointer(x->Dpy(), restX, 300);
  Process saver(WineSaver({"/s"}), WineEnv(*x));
  ASSERT_TRUE(WaitFor(
      [&] {
        Window w = WindowOver(x->Dpy(), Area{0, 0, 1024, 768});
        return w && ShowsRecentTime(DecodeFace(Capture(x->Dpy(), w)).digits);
      },
      30000))
      << saver.Stderr();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(x->SetOutputs({{800, 0, 1024, 768, true}, {0, 0, 800, 600, false}}));
  std::this_thread::sleep_for(std::chrono::seconds(4));
  ASSERT_TRUE(saver.Running()) << "ended by itself; " << saver.Stderr();
  MovePointer(x->Dpy(), restX + 10, 300);
  MovePointer(x->Dpy(), restX + 30, 300);
  EXPECT_EQ(saver.Wait(kUnmanagedWineEndsItMs), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Rests, WinePrimaryMovedTest, ::testing::Values(500, 1408),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(p.param < 1024 ? "OnThePrimary" : "OnTheOther");
                         });

// Wine 8 does not show OpenGL drawn into a child window on Xvfb, so the
// preview is checked for its life cycle, not its pixels.
TEST_F(WineTest, PreviewFillsTheHostAndEndsWhenTheHostWindowGoes) {
  Xvfb x(640, 480);
  std::string host = std::string(VESMOR_WINDOWS_DIR) + "/previewhost.exe";
  // Wine sees the root of the file system as drive Z:.
  std::string scr = "Z:" + WineScr();
  std::replace(scr.begin(), scr.end(), '/', '\\');
  Process p(Wine({host, scr}), WineEnv(x));
  // 0: the saver ended with code 0 after the host's window went; 10: no
  // child filled the host; 12: the saver outlived its host.
  EXPECT_EQ(p.Wait(60000), std::optional<int>(0));
}

}  // namespace
