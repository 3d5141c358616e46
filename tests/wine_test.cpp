// The Windows build under Wine on Xvfb: the clock and banner on screen, what
// closes the saver, arguments that name no mode, and the preview's life
// cycle inside a Windows host window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "drawwnd.h"
#include "harness.h"

namespace {

using namespace harness;

std::string Scr() { return std::string(VESMOR_WINDOWS_DIR) + "/vesmor.scr"; }

std::string Env(const char* name, const char* fallback) {
  const char* value = getenv(name);
  return value ? value : fallback;
}

std::vector<std::string> WineEnv(const Xvfb& x) {
  return {"DISPLAY=" + x.Name(),
          "TZ=UTC",
          "WINEDEBUG=-all",
          "PATH=/usr/bin:/bin",
          "HOME=" + Env("HOME", "/root"),
          "WINEPREFIX=" + Env("WINEPREFIX", "")};
}

std::vector<std::string> Wine(std::vector<std::string> args) {
  args.insert(args.begin(), VESMOR_WINE64);
  return args;
}

class WineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getenv("WINEPREFIX"), nullptr) << "run through ctest, which makes the prefix";
  }
  // The next test's Wine starts afresh on its own display.
  void TearDown() override {
    std::string kill = std::string(VESMOR_WINESERVER) + " -k; " + VESMOR_WINESERVER + " -w";
    int rc = system(kill.c_str());
    (void)rc;  // no server left to kill is fine
  }
};

enum class Close { Key, Click };

struct SaverCase {
  std::vector<std::string> args;
  Close close;
};

std::ostream& operator<<(std::ostream& os, const SaverCase& c) {
  os << (c.args.empty() ? "no argument" : c.args[0]) << ", closed by a "
     << (c.close == Close::Key ? "key" : "click");
  return os;
}

class WineSaverTest : public WineTest, public ::testing::WithParamInterface<SaverCase> {};

TEST_P(WineSaverTest, ShowsTimeAndBannerFullScreenAndClosesOnInput) {
  const SaverCase& c = GetParam();
  Xvfb x(800, 600);
  std::vector<std::string> argv = {Scr()};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  Process saver(Wine(argv), WineEnv(x));
  Window w = WaitForSaverWindow(x.Dpy(), 800, 600, 30000);
  ASSERT_NE(w, 0u) << "no full-screen window with a frame";

  // A frame is redrawn once a second, so it may be a second behind, and
  // the second may change while the screen is read.
  std::string before = DigitsNow();
  Image img = Capture(x.Dpy(), w);
  std::string shown = DecodeFace(img).digits;
  std::string now = DigitsNow();
  EXPECT_TRUE(shown == now || shown == before || shown == DigitsNow(-1) || shown == DigitsNow(-2))
      << "shows " << shown << ", the time is " << now;
  EXPECT_TRUE(SingleColour(img).has_value());

  BannerStart s = StartOfBanner(800, 600);
  // The whole line shows.
  for (int i = 0; kBannerText[i]; ++i) {
    bool inside;
    EXPECT_EQ(BannerCellMismatches(img, s, kBannerText, i, BannerFont, &inside), 0)
        << "character " << i;
    EXPECT_TRUE(inside) << "character " << i;
  }

  if (c.close == Close::Key)
    PressKey(x.Dpy(), "a");
  else
    Click(x.Dpy(), 1);
  EXPECT_EQ(saver.Wait(10000), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Modes, WineSaverTest,
                         ::testing::Values(SaverCase{{}, Close::Key},
                                           SaverCase{{"/s"}, Close::Click},
                                           SaverCase{{}, Close::Click},
                                           SaverCase{{"/s"}, Close::Key}));

TEST_F(WineTest, ShownSecondChangesWithTheWallClock) {
  Xvfb x(640, 480);
  SleepUntilFraction(500);
  Process saver(Wine({Scr(), "/s"}), WineEnv(x));
  Window w = WaitForSaverWindow(x.Dpy(), 640, 480, 30000);
  ASSERT_NE(w, 0u) << "no full-screen window with a frame";
  SecondsReport r = AnalyseSeconds(WatchClock(x.Dpy(), w, 4500, 10));
  EXPECT_GE(r.delaysMs.size(), 4u);
  for (double d : r.delaysMs) EXPECT_LE(d, 150) << "the shown second changed late";
  EXPECT_EQ(r.skipped, 0);
  EXPECT_EQ(r.late, 0);
  PressKey(x.Dpy(), "space");
  EXPECT_EQ(saver.Wait(10000), std::optional<int>(0));
}

class WineNoModeTest : public WineTest,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(WineNoModeTest, EndsAtOnceWithoutAWindow) {
  Xvfb x(640, 480);
  std::vector<std::string> argv = {Scr()};
  argv.insert(argv.end(), GetParam().begin(), GetParam().end());
  Process saver(Wine(argv), WineEnv(x));
  bool window = false;
  while (saver.Running() && !saver.Wait(50)) {
    for (Window w : TopLevels(x.Dpy())) {
      int ww, hh;
      window = window || (WindowSize(x.Dpy(), w, &ww, &hh) && ww > 1 && hh > 1);
    }
    ASSERT_FALSE(window);
  }
  EXPECT_EQ(saver.Wait(15000), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Arguments, WineNoModeTest,
                         ::testing::Values(std::vector<std::string>{"/x"},
                                           std::vector<std::string>{"/c:500"},
                                           std::vector<std::string>{"/p"},
                                           std::vector<std::string>{"/p", "12345"}));

// Wine 8 does not show OpenGL drawn into a child window on Xvfb, so the
// preview is checked for its life cycle, not its pixels.
TEST_F(WineTest, PreviewFillsTheHostAndEndsWhenTheHostWindowGoes) {
  Xvfb x(640, 480);
  std::string host = std::string(VESMOR_WINDOWS_DIR) + "/previewhost.exe";
  // Wine sees the root of the file system as drive Z:.
  std::string scr = "Z:" + Scr();
  std::replace(scr.begin(), scr.end(), '/', '\\');
  Process p(Wine({host, scr}), WineEnv(x));
  // 0: the saver ended with code 0 after the host's window went; 10: no
  // child filled the host; 12: the saver outlived its host.
  EXPECT_EQ(p.Wait(60000), std::optional<int>(0));
}

}  // namespace
