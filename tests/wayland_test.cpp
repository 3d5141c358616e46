// The program on a Wayland compositor: a headless sway of the test's own,
// its outputs read back with grim, input through swaymsg's seat commands
// and wlseat's keys, and swayidle starting the saver.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "cage.h"
#include "clocks.h"
#include "drawwnd.h"
#include "image.h"
#include "kwin.h"
#include "labwc.h"
#include "process.h"
#include "sway.h"
#include "xserver.h"

using namespace harness;

namespace {

std::vector<std::string> Saver(std::vector<std::string> args = {}) {
  args.insert(args.begin(), SaverPath());
  return args;
}

// Every pixel of the image in this colour.
bool AllOf(const Image& img, uint32_t colour) {
  if (img.pixels.empty()) return false;
  for (uint32_t p : img.pixels)
    if (p != colour) return false;
  return true;
}

// Waits for the output to show the time, at its size.
template <class Compositor>
bool ShowsTheTime(const Compositor& sway, const std::string& output, int width, int height,
                  std::string* shown) {
  return WaitFor(
      [&] {
        Image img = sway.Shot(output);
        *shown = img.width == width && img.height == height ? DecodeFace(img).digits : "";
        return ShowsRecentTime(*shown);
      },
      15000);
}

// On an output of scale 2 the saver draws in the output's own pixels, as
// the DPI-aware Windows program does: the clock at the output's full
// resolution, the banner's glyphs 8 x 13 pixels of the screen, not blocks of
// 2 x 2 that the compositor scaled up; an output of scale 1 beside it is
// black all over.
TEST(Wayland, DrawsInPhysicalPixelsAtScaleTwo) {
  Sway sway(800, 600);
  ASSERT_TRUE(sway.Msg("output HEADLESS-1 scale 2"));
  ASSERT_TRUE(sway.AddOutput(640, 480, 400));  // beside it in the layout, at scale 1
  Process saver(Saver(), sway.Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  EXPECT_TRUE(WaitFor([&] { return AllOf(sway.Shot("HEADLESS-2"), 0x000000); }, 5000))
      << Describe(sway.Shot("HEADLESS-2"));
  Image img = sway.Shot("HEADLESS-1");
  EXPECT_EQ(BannerFaults(img, BannerFont), "");
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

// sway 1.7 at fractional scales, which it tells surfaces only as the next
// integer: the outputs' logical sizes say the scale, and the saver draws in
// the output's own pixels through a viewport: one colour on black (no edges
// the compositor blended), the banner's glyphs 8 x 13 pixels of the screen;
// so again after a whole scale (drawn without the viewport) and back.
struct FractionCase {
  const char* name;
  const char* scale;
  int width, height;  // the mode, 800 x 600 layout units at the scale
};

std::ostream& operator<<(std::ostream& os, const FractionCase& c) { return os << c.name; }

class WaylandFractionTest : public ::testing::TestWithParam<FractionCase> {};

TEST_P(WaylandFractionTest, DrawsInPhysicalPixelsThroughAViewport) {
  const FractionCase& c = GetParam();
  Sway sway(c.width, c.height);
  ASSERT_TRUE(sway.Msg(std::string("output HEADLESS-1 scale ") + c.scale));
  Process saver(Saver(), sway.Env());
  Image img;
  std::string shown;
  ASSERT_TRUE(WaitFor(
      [&] {
        img = sway.Shot("HEADLESS-1");
        shown = img.width == c.width && img.height == c.height ? DecodeFace(img).digits : "";
        return ShowsRecentTime(shown) && SingleColour(img).has_value();
      },
      15000))
      << shown << " " << Describe(img);
  EXPECT_EQ(BannerFaults(img, BannerFont), "");
  // To a whole scale and back: sharp at each.
  for (const char* scale : {"1", c.scale}) {
    ASSERT_TRUE(sway.Msg(std::string("output HEADLESS-1 scale ") + scale));
    EXPECT_TRUE(WaitFor(
        [&] {
          img = sway.Shot("HEADLESS-1");
          return img.width == c.width && ShowsRecentTime(DecodeFace(img).digits) &&
                 SingleColour(img).has_value() && BannerFaults(img, BannerFont).empty();
        },
        5000))
        << "at scale " << scale << ": " << BannerFaults(img, BannerFont);
  }
  ASSERT_TRUE(saver.Running());
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandFractionTest,
                         ::testing::Values(FractionCase{"At1_25", "1.25", 1000, 750},
                                           FractionCase{"At1_5", "1.5", 1200, 900},
                                           FractionCase{"At1_75", "1.75", 1400, 1050}),
                         [](const ::testing::TestParamInfo<FractionCase>& p) {
                           return std::string(p.param.name);
                         });

// How often the trace has said the user went away.
size_t TimesAway(const std::string& trace) {
  size_t n = 0;
  for (size_t at = trace.find("the user is away"); at != std::string::npos;
       at = trace.find("the user is away", at + 1))
    ++n;
  return n;
}

// KWin at the fractional scale 1.5: the clock drawn in the output's own
// pixels (1200 x 900 for 800 x 600 layout units) through a viewport, as
// sharp as at scale 1: one colour on black, no blended edges, the banner's
// glyphs 8 x 13 pixels where the view puts them. A frame drawn before the
// compositor told the surface its scale may still be scaled; the sharp one
// must follow.
TEST(Kwin, DrawsInPhysicalPixelsAtAFractionalScale) {
  Kwin kwin(800, 600, 1.5);
  Process saver(Saver(), kwin.Env());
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
  Process saver(Saver(), kwin.Env());
  std::string shown;
  ASSERT_TRUE(
      WaitFor([&] { return ShowsRecentTime(shown = DecodeFace(kwin.Shot()).digits); }, 15000))
      << shown;
  ASSERT_TRUE(kwin.Lock());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0) << "the saver stayed over the lock";
  Process under(Saver(), kwin.Env());
  ASSERT_TRUE(WaitFor([&] { return TimesAway(under.Stderr()) > 0; }, 10000)) << under.Stderr();
  ASSERT_TRUE(under.Running());
  ASSERT_TRUE(kwin.Input({"key", std::to_string(KEY_A)}));
  EXPECT_EQ(under.Wait(kInputEndsItMs), 0) << "the key typed at the lock did not end the saver";
  EXPECT_EQ(Troubles(saver.Stderr()), "");
  EXPECT_EQ(Troubles(under.Stderr()), "");
}

// cage, a kiosk, with two outputs: it makes every fullscreen window as
// large as both outputs together, from the layout's corner. The clock is
// still whole on the first output and the other output black, the kiosk's
// program hidden on both; the pointer resting over the second output as
// the windows come under it is no motion; a key ends it with 0.
TEST(Cage, TwoOutputsClockWholeOnOneOtherBlack) {
  Sway sway(2048, 768);
  // The pointer rests over what will be cage's second output.
  ASSERT_TRUE(sway.Msg("seat - cursor set 1300 400"));
  Cage cage(sway, 2);
  Process saver(Saver(), cage.Env());
  std::string shown;
  Image first, second;
  EXPECT_TRUE(WaitFor(
      [&] {
        first = cage.Shot("0,0 1024x768");
        second = cage.Shot("1024,0 1024x768");
        shown = first.width == 1024 ? DecodeFace(first).digits : "";
        return ShowsRecentTime(shown) && AllOf(second, 0x000000);
      },
      15000))
      << shown << "; the first output " << Describe(first) << ", the second " << Describe(second);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(saver.Running()) << "it ended by itself";
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

// The pointer resting over the clock's window as it starts: its arrow goes
// at the pointer's first report, which only tells where it rests; a motion
// after that ends it. sway 1.7 makes that report as the window maps; sway
// 1.8 and later only once the pointer moves, and until then no client can
// hide the arrow (a cursor is set only with the serial of that report).
TEST(Wayland, TheArrowOverTheClockGoesAtThePointersFirstReport) {
  Sway sway(800, 600, true);
  ASSERT_TRUE(sway.Msg("seat - cursor set 100 100"));  // over no digit
  Process saver(Saver(), sway.Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Image img = sway.Shot("HEADLESS-1");
  // sway 1.7's screenshots never show the arrow; later ones do.
  if (!SingleColour(img).has_value()) {
    ASSERT_TRUE(sway.Msg("seat - cursor move 1 0"));
    EXPECT_TRUE(
        WaitFor([&] { return SingleColour(img = sway.Shot("HEADLESS-1")).has_value(); }, 2000))
        << "the arrow stayed: " << Describe(img);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(saver.Running()) << "the first report ended it";
  }
  ASSERT_TRUE(sway.Msg("seat - cursor move 1 0"));
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

// cage with swayidle, as a kiosk blanks its screen: one saver starts and
// stays until input; the saver's own window coming is not the user back.
TEST(Cage, SwayidleStartsOneSaverThatStaysUntilAKey) {
  Sway sway(1024, 768);
  Cage cage(sway, 1);
  Process idle({"/usr/bin/swayidle", "-w", "timeout", "1", SaverPath()}, cage.Env());
  ASSERT_TRUE(WaitFor([&] { return !Running(SaverPath()).empty(); }, 10000)) << idle.Stderr();
  std::set<pid_t> savers;
  auto started = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(6)) {
    for (pid_t pid : Running(SaverPath())) savers.insert(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(savers.size(), 1u) << "savers started one after another";
  std::string shown;
  EXPECT_TRUE(WaitFor(
      [&] { return ShowsRecentTime(shown = DecodeFace(cage.Shot("0,0 1024x768")).digits); }, 5000))
      << shown;
  ASSERT_FALSE(savers.empty());
  pid_t shownSaver = *savers.begin();
  ASSERT_TRUE(sway.KeyOnANewKeyboard());
  // That saver ends; the daemon may start the next one a second after the
  // key, as soon as the last has ended.
  EXPECT_TRUE(WaitFor(
      [&] {
        std::vector<pid_t> running = Running(SaverPath());
        return std::find(running.begin(), running.end(), shownSaver) == running.end();
      },
      kInputEndsItMs))
      << "the saver did not end";
  EXPECT_TRUE(idle.Running());
  // A saver the daemon starts once the user is away again goes with it.
  kill(idle.Pid(), SIGTERM);
  idle.Wait(5000);
  for (pid_t pid : Running(SaverPath())) kill(pid, SIGTERM);
}

// The clock goes on the output at the layout's origin, not the one the
// compositor lists first (here the right-hand one); the other goes black.
TEST(Wayland, ClockOnTheOutputAtTheOriginNotTheFirstListed) {
  Sway sway(800, 600);
  ASSERT_TRUE(sway.Msg("output HEADLESS-1 pos 640 0"));
  ASSERT_TRUE(sway.AddOutput(640, 480, 0, 0));
  Process saver(Saver(), sway.Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-2", 640, 480, &shown))
      << shown << " " << Describe(sway.Shot("HEADLESS-2"));
  EXPECT_TRUE(WaitFor([&] { return AllOf(sway.Shot("HEADLESS-1"), 0x000000); }, 5000))
      << Describe(sway.Shot("HEADLESS-1"));
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

// After an output changes, the user's motion ends it wherever the outputs
// are and the pointer rests: on an output left of or above the clock's, and
// with no output at the layout's origin (the clock on the first listed).
struct RestingCase {
  const char* name;
  int clockX, clockY;  // the first output's place (800 x 600)
  int otherX, otherY;  // the second one's (640 x 480), where the pointer rests
  const char* clockOutput;
};
std::ostream& operator<<(std::ostream& os, const RestingCase& c) { return os << c.name; }
class WaylandMotionAfterChangeTest : public ::testing::TestWithParam<RestingCase> {};

TEST_P(WaylandMotionAfterChangeTest, EndsIt) {
  const RestingCase& c = GetParam();
  Sway sway(800, 600);
  ASSERT_TRUE(sway.Msg("output HEADLESS-1 pos " + std::to_string(c.clockX) + " " +
                       std::to_string(c.clockY)));
  ASSERT_TRUE(sway.AddOutput(640, 480, c.otherX, c.otherY));
  ASSERT_TRUE(sway.Msg("seat - cursor set " + std::to_string(c.otherX + 300) + " " +
                       std::to_string(c.otherY + 200)));
  Process saver(Saver(), sway.Env());
  std::string shown;
  bool second = std::string(c.clockOutput) == "HEADLESS-2";
  ASSERT_TRUE(ShowsTheTime(sway, c.clockOutput, second ? 640 : 800, second ? 480 : 600, &shown))
      << shown;
  // The pointer reports where it rests; then the other output's mode
  // changes under it, and back.
  ASSERT_TRUE(sway.Msg("seat - cursor move 0 0"));
  ASSERT_TRUE(sway.Msg("output HEADLESS-2 mode 800x600"));
  ASSERT_TRUE(sway.Msg("output HEADLESS-2 mode 640x480"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(saver.Running()) << "the changes ended it";
  for (int i = 0; i < 10 && saver.Running(); ++i)
    ASSERT_TRUE(sway.Msg(i % 2 ? "seat - cursor move -7 0" : "seat - cursor move 7 0"));
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0) << "ten motions did not end it";
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WaylandMotionAfterChangeTest,
    ::testing::Values(RestingCase{"OtherLeft", 640, 0, 0, 0, "HEADLESS-2"},
                      RestingCase{"OtherAbove", 0, 480, 0, 0, "HEADLESS-2"},
                      RestingCase{"OtherLeftNoneAtTheOrigin", 640, 480, 0, 480, "HEADLESS-1"},
                      RestingCase{"OtherAboveNoneAtTheOrigin", 640, 480, 640, 0, "HEADLESS-1"}),
    [](const auto& row) { return std::string(row.param.name); });

// Outputs that come while it runs go black, and the clock stays.
TEST(Wayland, BlackensOutputsThatCome) {
  Sway sway(800, 600);
  Process saver(Saver(), sway.Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  ASSERT_TRUE(sway.AddOutput(640, 480, 800));
  ASSERT_TRUE(sway.AddOutput(320, 240, 0, 600));
  for (const char* output : {"HEADLESS-2", "HEADLESS-3"})
    EXPECT_TRUE(WaitFor([&] { return AllOf(sway.Shot(output), 0x000000); }, 5000))
        << output << ": " << Describe(sway.Shot(output));
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  for (const char* output : {"HEADLESS-1", "HEADLESS-2", "HEADLESS-3"})
    EXPECT_TRUE(WaitFor([&] { return ShowsTheDesktop(sway.Shot(output)); }, 2000))
        << output << ": " << Describe(sway.Shot(output));
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

// The clock's output unplugged (as the relay tells it): the clock moves to
// the first output left, at its size, and the other monitor's black surface
// goes with it.
TEST(Wayland, ClockMovesWhenItsOutputGoes) {
  Sway sway(800, 600);
  ASSERT_TRUE(sway.AddOutput(640, 480, 800));
  Process saver(Saver(), sway.RelayEnv(false));
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  EXPECT_TRUE(WaitFor([&] { return AllOf(sway.Shot("HEADLESS-2"), 0x000000); }, 5000));
  sway.UnplugFirstOutput();
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-2", 640, 480, &shown))
      << shown << " " << Describe(sway.Shot("HEADLESS-2"));
  // Nothing of the saver is left where the clock was (the compositor
  // still shows that output; the saver no longer knows it).
  EXPECT_TRUE(WaitFor([&] { return ShowsTheDesktop(sway.Shot("HEADLESS-1")); }, 2000))
      << Describe(sway.Shot("HEADLESS-1"));
  EXPECT_TRUE(saver.Running());
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

// The same with the compositor held still while the output goes, just as a
// second ends: the clock's new surface must get no frame (the timer's)
// before the compositor has configured it, which it does only once it runs
// again. Three times, for the timer to land in the window each time.
TEST(Wayland, ClockMovesWhenItsOutputGoesWhileTheCompositorIsHeld) {
  const int kMoves = 3;
  Sway sway(640, 480);
  for (int i = 2; i <= kMoves + 1; ++i) ASSERT_TRUE(sway.AddOutput(640, 480, 640 * (i - 1)));
  Process saver(Saver(), sway.RelayEnv(false));
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 640, 480, &shown)) << shown;
  for (int move = 1; move <= kMoves; ++move) {
    SleepUntilFraction(999);
    sway.Hold(true);
    sway.UnplugFirstOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sway.Hold(false);
    std::string output = "HEADLESS-" + std::to_string(move + 1);
    ASSERT_TRUE(ShowsTheTime(sway, output, 640, 480, &shown))
        << output << ": " << shown << " " << Describe(sway.Shot(output));
    ASSERT_TRUE(saver.Running());
  }
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

// The saver's resident memory in kB, 0 when it cannot be read.
long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Moving the clock to another output costs no memory: over twenty moves
// between outputs of two sizes, the saver's largest size over the last five
// is within a few MB of its largest over the first five (a move's surface
// has colour and depth buffers of about 2 MB each).
TEST(Wayland, ClockMovesCostNoMemory) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "under AddressSanitizer the resident size is its allocator's; the release "
                  "build measures the program's";
#endif
  const int kMoves = 20;
  Sway sway(800, 600);
  for (int i = 2; i <= kMoves + 1; ++i)
    ASSERT_TRUE(sway.AddOutput(i % 2 ? 800 : 640, i % 2 ? 600 : 480, 800 * (i - 1)));
  Process saver(Saver(), sway.RelayEnv(false));
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  long firstFive = 0, lastFive = 0;
  std::ostringstream figures;
  for (int move = 1; move <= kMoves; ++move) {
    sway.UnplugFirstOutput();
    int i = move + 1;
    std::string output = "HEADLESS-" + std::to_string(i);
    ASSERT_TRUE(ShowsTheTime(sway, output, i % 2 ? 800 : 640, i % 2 ? 600 : 480, &shown))
        << output << ": " << shown;
    long kb = ResidentKb(saver.Pid());
    ASSERT_GT(kb, 0);
    figures << " " << kb;
    if (move <= 5) firstFive = std::max(firstFive, kb);
    if (move > kMoves - 5) lastFive = std::max(lastFive, kb);
  }
  EXPECT_LT(lastFive - firstFive, 4 * 1024) << "RSS in kB after each move:" << figures.str();
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
}

// Outputs reconfigured again and again (mode, scale, transform, place)
// under a pointer resting over a black surface: nothing the compositor
// reports then is the user's motion, and the saver runs on.
TEST(Wayland, OutputChangesUnderARestingPointerDoNotEndIt) {
  Sway sway(800, 600);
  ASSERT_TRUE(sway.AddOutput(640, 480, 800));
  ASSERT_TRUE(sway.Msg("seat - cursor set 1000 200"));
  Process saver(Saver(), sway.Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  const char* const kChanges[] = {"mode 800x600",     "scale 2",    "scale 1",   "transform 90",
                                  "transform normal", "pos 820 40", "pos 800 0", "mode 640x480"};
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(sway.Msg(std::string("output HEADLESS-2 ") + kChanges[i % 8]));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(saver.Running()) << "ended after change " << i << ": " << kChanges[i % 8];
  }
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  ASSERT_TRUE(saver.Running());
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
}

// A lock screen coming up (swaylock) takes the keyboard, even where sway
// hands it back to the saver's surface in the same breath: the saver leaves
// the screen to the lock within a second, so that the first key typed
// reaches the lock; unlocked, the desktop shows, with nothing of the saver.
// On sway and on labwc.
template <class Compositor>
void LockCycle(const Compositor& compositor) {
  ASSERT_EQ(Missing("/usr/bin/swaylock", "swaylock"), "");
  Process saver(Saver(), compositor.Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(compositor, "HEADLESS-1", 800, 600, &shown)) << shown;
  Process lock({"/usr/bin/swaylock", "--color", "204080"}, compositor.Env());
  EXPECT_EQ(saver.Wait(1500), 0) << "the saver stays over the lock screen";
  EXPECT_TRUE(lock.Running());
  EXPECT_EQ(Troubles(saver.Stderr()), "");
  // The lock alone shows, its indicator hidden until someone types; the
  // first key then reaches the lock, whose indicator comes up.
  ASSERT_TRUE(WaitFor([&] { return AllOf(compositor.Shot("HEADLESS-1"), 0x204080); }, 2000))
      << Describe(compositor.Shot("HEADLESS-1"));
  ASSERT_TRUE(compositor.Key());
  EXPECT_TRUE(WaitFor([&] { return !AllOf(compositor.Shot("HEADLESS-1"), 0x204080); }, 2000))
      << "the key did not reach the lock";
  kill(lock.Pid(), SIGUSR1);
  EXPECT_EQ(lock.Wait(5000), 0);
  EXPECT_TRUE(WaitFor([&] { return ShowsTheDesktop(compositor.Shot("HEADLESS-1")); }, 2000))
      << Describe(compositor.Shot("HEADLESS-1"));
}

TEST(Wayland, LockScreenEndsIt) {
  Sway sway(800, 600);
  LockCycle(sway);
}

TEST(Labwc, LockScreenEndsIt) {
  if (std::string why = Labwc::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  Labwc labwc(800, 600);
  LockCycle(labwc);
}

// An idle daemon that locks too, as the README sets it up: the lock ends
// the saver; the daemon then starts a saver again under the lock, which
// never gets the keyboard, yet ends at the first key typed into the lock
// once the user has been away, so that no clock waits behind the lock.
TEST(Wayland, StartedUnderTheLockAKeyTypedThereEndsIt) {
  Sway sway(800, 600);
  ASSERT_EQ(Missing("/usr/bin/swaylock", "swaylock"), "");
  Process idle({"/usr/bin/swayidle", "timeout", "2", SaverPath(), "timeout", "4",
                "/usr/bin/swaylock -f --color 204080"},
               sway.Env());
  auto locks = [] { return Running("/usr/bin/swaylock"); };
  auto savers = [] { return Running(SaverPath()); };
  struct Unlock {  // swaylock outlives its daemon: unlock it, pass or fail
    ~Unlock() {
      for (pid_t pid : Running("/usr/bin/swaylock")) kill(pid, SIGUSR1);
    }
  } unlock;
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown << idle.Stderr();
  ASSERT_TRUE(WaitFor([&] { return !locks().empty() && savers().empty(); }, 8000))
      << "the lock did not come, or the saver stayed over it: " << idle.Stderr();
  size_t away = TimesAway(idle.Stderr());
  ASSERT_TRUE(sway.Key());  // into the lock: the daemon starts anew
  // A saver again, under the lock (sway keeps the lock on top), and the
  // user away from it for a moment.
  ASSERT_TRUE(WaitFor([&] { return !savers().empty(); }, 6000)) << idle.Stderr();
  ASSERT_TRUE(WaitFor([&] { return TimesAway(idle.Stderr()) > away; }, 5000)) << idle.Stderr();
  ASSERT_FALSE(savers().empty());
  ASSERT_TRUE(sway.Key());
  EXPECT_TRUE(WaitFor([&] { return savers().empty(); }, kInputEndsItMs))
      << "the key typed into the lock did not end the saver";
  // Unlocked, with the daemon stopped, the desktop shows: no clock waits.
  kill(idle.Pid(), SIGTERM);
  idle.Wait(5000);
  for (pid_t pid : locks()) kill(pid, SIGUSR1);
  ASSERT_TRUE(WaitFor([&] { return locks().empty(); }, 5000));
  EXPECT_TRUE(WaitFor([&] { return ShowsTheDesktop(sway.Shot("HEADLESS-1")); }, 2000))
      << Describe(sway.Shot("HEADLESS-1"));
  EXPECT_EQ(Troubles(idle.Stderr()).find("vesmor: "), std::string::npos) << idle.Stderr();
}

// Without a layer shell: a fullscreen window on each output, the clock on
// the first listed, the same closing rules.
TEST(WaylandWithoutLayerShell, ClockOnTheFirstOutputOthersBlackAKeyEndsIt) {
  Sway sway(800, 600);
  ASSERT_TRUE(sway.AddOutput(640, 480, 800));
  Process saver(Saver(), sway.RelayEnv(true));
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown))
      << shown << " " << Describe(sway.Shot("HEADLESS-1")) << " " << saver.Stderr();
  EXPECT_TRUE(WaitFor([&] { return AllOf(sway.Shot("HEADLESS-2"), 0x000000); }, 5000))
      << Describe(sway.Shot("HEADLESS-2"));
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  for (const char* output : {"HEADLESS-1", "HEADLESS-2"})
    EXPECT_TRUE(WaitFor([&] { return ShowsTheDesktop(sway.Shot(output)); }, 2000))
        << output << ": " << Describe(sway.Shot(output));
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

// Another window taking the keyboard (here a second saver's) ends it.
TEST(WaylandWithoutLayerShell, AnotherWindowTakingTheKeyboardEndsIt) {
  Sway sway(800, 600);
  Process first(Saver(), sway.RelayEnv(true));
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  EXPECT_TRUE(first.Running());
  Process second(Saver(), sway.RelayEnv(true));
  EXPECT_EQ(first.Wait(5000), 0);
  EXPECT_TRUE(second.Running());
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(second.Wait(kInputEndsItMs), 0);
  EXPECT_EQ(Troubles(first.Stderr()), "");
  EXPECT_EQ(Troubles(second.Stderr()), "");
}

// Without a layer shell, after the clock moved, its new window has the
// keyboard: a key ends it.
TEST(WaylandWithoutLayerShell, AKeyEndsItAfterTheClockMoved) {
  Sway sway(800, 600);
  ASSERT_TRUE(sway.AddOutput(640, 480, 800));
  Process saver(Saver(), sway.RelayEnv(true));
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  sway.UnplugFirstOutput();
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-2", 640, 480, &shown)) << shown;
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

// A compositor's socket that accepts and then never answers, or sends only
// half a message header, or answers the first request with a protocol
// error, or with a message too short to be one, or closes the connection at
// once. On accepting it notes whether the client catches SIGUSR1 then,
// before the client has chosen its window system.
enum class Fake { Silent, HalfHeader, ProtocolError, Garbage, Closes };

class FakeCompositor {
 public:
  FakeCompositor(const std::string& dir, Fake how) : m_how(how) {
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s/wayland-fake", dir.c_str());
    if (bind(m_listener, (sockaddr*)&addr, sizeof addr) != 0 || listen(m_listener, 4) != 0)
      throw std::runtime_error("no fake compositor socket");
    m_thread = std::thread([this] { Serve(); });
  }
  ~FakeCompositor() {
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    if (m_client >= 0) close(m_client);
    close(m_listener);
  }
  // Whether the client caught SIGUSR1 when it connected.
  bool CaughtResetOnConnect() {
    m_thread.join();
    m_thread = std::thread([] {});
    return m_caught;
  }

 private:
  void Serve() {
    int client = accept(m_listener, nullptr, nullptr);
    if (client < 0) return;
    ucred peer = {};
    socklen_t size = sizeof peer;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
      m_caught = Catches(peer.pid, SIGUSR1);
    if (m_how == Fake::Closes) {
      close(client);
      return;
    }
    m_client = client;
    std::vector<uint32_t> reply;
    char request[64];
    if (m_how == Fake::HalfHeader) {
      reply = {1};  // half of a header: the object, no size
    } else if (m_how == Fake::ProtocolError) {
      // wl_display.error(wl_display, invalid_method, "bad")
      if (read(client, request, sizeof request) <= 0) return;
      reply = {1, 24u << 16 | 0, 1, 1, 4, 0};
      memcpy(&reply[5], "bad", 4);
    } else if (m_how == Fake::Garbage) {
      // A header whose size (4) is less than a header's.
      if (read(client, request, sizeof request) <= 0) return;
      reply = {1, 4u << 16 | 0};
    }
    size_t bytes = reply.size() * 4;
    if (!reply.empty() && write(client, reply.data(), bytes) != (ssize_t)bytes) {
      // The client went: nothing else to do.
    }
  }

  Fake m_how;
  int m_listener = -1, m_client = -1;
  bool m_caught = false;
  std::thread m_thread;
};

struct FakeCase {
  const char* name;
  Fake how;
  bool trace;
};

std::ostream& operator<<(std::ostream& os, const FakeCase& c) { return os << c.name; }

class WaylandFakeCompositorTest : public ::testing::TestWithParam<FakeCase> {};

// A compositor that does not answer in time, or breaks the connection
// before it is set up, is as good as none: 0 (at the deadline, or at once),
// silent unless tracing.
TEST_P(WaylandFakeCompositorTest, IsNoDisplay) {
  const FakeCase& c = GetParam();
  TempDir run;
  FakeCompositor fake(run.Path(), c.how);
  std::vector<std::string> env = BaseEnv();
  env.insert(env.end(), {"XDG_RUNTIME_DIR=" + run.Path(), "WAYLAND_DISPLAY=wayland-fake"});
  if (c.trace) env.push_back("VESMOR_TRACE=1");
  Process saver(Saver(), env);
  // The deadline is 5 s; a generous margin for a loaded machine.
  bool silent = c.how == Fake::Silent || c.how == Fake::HalfHeader;
  EXPECT_EQ(saver.Wait(silent ? 8000 : 3000), 0);
  if (c.trace)
    EXPECT_NE(saver.Stderr().find(silent ? "did not answer" : "broke the connection"),
              std::string::npos)
        << saver.Stderr();
  else
    EXPECT_EQ(Troubles(saver.Stderr()), "");
}

INSTANTIATE_TEST_SUITE_P(Sockets, WaylandFakeCompositorTest,
                         ::testing::Values(FakeCase{"Silent", Fake::Silent, false},
                                           FakeCase{"SilentTraced", Fake::Silent, true},
                                           FakeCase{"HalfHeader", Fake::HalfHeader, false},
                                           FakeCase{"HalfHeaderTraced", Fake::HalfHeader, true},
                                           FakeCase{"ProtocolError", Fake::ProtocolError, false},
                                           FakeCase{"ProtocolErrorTraced", Fake::ProtocolError,
                                                    true},
                                           FakeCase{"Garbage", Fake::Garbage, false},
                                           FakeCase{"ClosesTraced", Fake::Closes, true}),
                         [](const ::testing::TestParamInfo<FakeCase>& p) { return p.param.name; });

// The same compositors beside a working X server: the clock runs there.
// The reset signal is caught before the program connects anywhere (here
// first to the compositor, while it chooses its window system): a host may
// send it at any moment.
class WaylandFakeCompositorFallbackTest : public ::testing::TestWithParam<Fake> {};

TEST_P(WaylandFakeCompositorFallbackTest, TheClockRunsOnX11) {
  TempDir run;
  FakeCompositor fake(run.Path(), GetParam());
  Xvfb x(640, 480);
  std::vector<std::string> env = SaverEnv(x, "2026-12-15 21:43:50", false);
  env.insert(env.end(), {"XDG_RUNTIME_DIR=" + run.Path(), "WAYLAND_DISPLAY=wayland-fake"});
  Process saver(Saver(), env);
  Window w = WaitForSaverWindow(x.Dpy(), 640, 480, 10000);
  ASSERT_NE(w, 0u) << "no clock on the X server; " << saver.Stderr();
  EXPECT_EQ(DecodeFace(Capture(x.Dpy(), w)).digits, "214350");
  PressKey(x.Dpy(), "a");
  EXPECT_EQ(saver.Wait(kInputEndsItMs), std::optional<int>(0));
  EXPECT_EQ(Troubles(saver.Stderr()), "");
  EXPECT_TRUE(fake.CaughtResetOnConnect())
      << "SIGUSR1 was not caught yet when the program connected";
}

// VESMOR_BACKEND=x11 in a sway session (no Xwayland) with $DISPLAY naming
// an X server: the clock runs there, sway shows nothing of it.
TEST(WindowSystemChosen, X11InAWaylandSession) {
  Sway sway(800, 600);
  Xvfb x(640, 480);
  std::vector<std::string> env = sway.Env();
  env.insert(env.end(), {"DISPLAY=" + x.Name(), "VESMOR_BACKEND=x11"});
  Process saver(Saver(), env);
  Window w = WaitForSaverWindow(x.Dpy(), 640, 480, 10000);
  ASSERT_NE(w, 0u) << "no clock on the X server; " << saver.Stderr();
  EXPECT_TRUE(ShowsRecentTime(DecodeFace(Capture(x.Dpy(), w)).digits));
  EXPECT_TRUE(ShowsTheDesktop(sway.Shot("HEADLESS-1"))) << Describe(sway.Shot("HEADLESS-1"));
  PressKey(x.Dpy(), "a");
  EXPECT_EQ(saver.Wait(kInputEndsItMs), std::optional<int>(0));
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

const char* Name(Fake how) {
  static const char* const kNames[] = {"Silent", "HalfHeader", "ProtocolError", "Garbage",
                                       "Closes"};
  return kNames[(int)how];
}
std::ostream& operator<<(std::ostream& os, Fake how) { return os << Name(how); }
std::string FakeName(const ::testing::TestParamInfo<Fake>& p) { return Name(p.param); }

INSTANTIATE_TEST_SUITE_P(Sockets, WaylandFakeCompositorFallbackTest,
                         ::testing::Values(Fake::Closes, Fake::Garbage, Fake::ProtocolError),
                         FakeName);

// Environments that name no usable compositor: it ends at once with 0,
// and libwayland's own complaints stay out of sight without the trace.
struct BadEnvironment {
  const char* name;
  std::vector<std::string> env;
};

std::ostream& operator<<(std::ostream& os, const BadEnvironment& c) { return os << c.name; }

class WaylandBadEnvironmentTest : public ::testing::TestWithParam<BadEnvironment> {};

TEST_P(WaylandBadEnvironmentTest, EndsSilently) {
  TempDir run;
  std::vector<std::string> env = BaseEnv();
  for (const std::string& v : GetParam().env)
    env.push_back(v == "XDG_RUNTIME_DIR" ? "XDG_RUNTIME_DIR=" + run.Path() : v);
  Process saver(Saver(), env);
  EXPECT_EQ(saver.Wait(3000), 0);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, WaylandBadEnvironmentTest,
    ::testing::Values(
        BadEnvironment{"LongName",
                       {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY=" + std::string(5000, 'w')}},
        BadEnvironment{"NoRuntimeFolder", {"WAYLAND_DISPLAY=wayland-0"}},
        BadEnvironment{"NoSocket", {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY=wayland-none"}}),
    [](const ::testing::TestParamInfo<BadEnvironment>& p) { return p.param.name; });

// Lost while it starts (connecting, setting up EGL, showing): it ends
// with 1 too, never with a crash.
class WaylandLostEarlyTest : public ::testing::TestWithParam<int> {};

TEST_P(WaylandLostEarlyTest, EndsWithOne) {
  Sway sway(800, 600);
  Process saver(Saver(), sway.Env());
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
  sway.Kill();
  std::optional<int> code = saver.Wait(5000);
  // Killed before the saver connected or had set the connection up, the
  // compositor was never there: that is no display, which ends it with 0,
  // as on X11.
  bool connected = saver.Stderr().find("cannot connect") == std::string::npos &&
                   saver.Stderr().find("before it was set up") == std::string::npos;
  EXPECT_EQ(code, connected ? 1 : 0) << saver.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Delays, WaylandLostEarlyTest, ::testing::Values(5, 10, 20, 50, 120),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::to_string(p.param) + "ms";
                         });

TEST(Wayland, SwayidleStartsItAndInputEndsIt) {
  Sway sway(800, 600);
  Process idle({"/usr/bin/swayidle", "-w", "timeout", "1", SaverPath()}, sway.Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  EXPECT_FALSE(Running(SaverPath()).empty());
  ASSERT_TRUE(sway.Key());
  EXPECT_TRUE(WaitFor([&] { return Running(SaverPath()).empty(); }, 2000))
      << "the saver did not end";
  EXPECT_TRUE(ShowsTheDesktop(sway.Shot("HEADLESS-1"))) << "a surface was left behind";
  EXPECT_TRUE(idle.Running());
}

}  // namespace
