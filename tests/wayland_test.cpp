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
#include <sstream>
#include <thread>

#include "cage.h"
#include "clocks.h"
#include "drawwnd.h"
#include "image.h"
#include "process.h"
#include "sway.h"
#include "xserver.h"

using namespace harness;

namespace {

// Waits for the output to show the time, at its size.
template <class Compositor>
bool ShowsTheTime(const Compositor& sway, const std::string& output, int width, int height,
                  std::string* shown) {
  return harness::ShowsTheTime([&] { return sway.Shot(output); }, width, height, shown);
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
  Process saver(SaverCommand(), sway.Env());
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
  Process saver(SaverCommand(), sway.Env());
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
  Process saver(SaverCommand(), cage.Env());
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
  Process saver(SaverCommand(), sway.Env());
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

// The clock goes on the output at the layout's origin, not the one the
// compositor lists first (here the right-hand one); the other goes black.
TEST(Wayland, ClockOnTheOutputAtTheOriginNotTheFirstListed) {
  Sway sway(800, 600);
  ASSERT_TRUE(sway.Msg("output HEADLESS-1 pos 640 0"));
  ASSERT_TRUE(sway.AddOutput(640, 480, 0, 0));
  Process saver(SaverCommand(), sway.Env());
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
  Process saver(SaverCommand(), sway.Env());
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

// The clock's output unplugged as the relay tells it (the compositor still
// shows it; the saver no longer knows it), with the compositor held still
// while the output goes, just as a second ends: the clock's new surface must
// get no frame (the timer's) before the compositor has configured it, which
// it does only once it runs again; nothing of the saver is left where the
// clock was. Three times, for the timer to land in the window each time.
TEST(Wayland, ClockMovesWhenItsOutputGoesWhileTheCompositorIsHeld) {
  const int kMoves = 3;
  Sway sway(640, 480);
  for (int i = 2; i <= kMoves + 1; ++i) ASSERT_TRUE(sway.AddOutput(640, 480, 640 * (i - 1)));
  Process saver(SaverCommand(), sway.RelayEnv(false));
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
    std::string left = "HEADLESS-" + std::to_string(move);
    EXPECT_TRUE(WaitFor([&] { return ShowsTheDesktop(sway.Shot(left)); }, 2000))
        << left << ": " << Describe(sway.Shot(left));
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
  Process saver(SaverCommand(), sway.RelayEnv(false));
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

// Outputs given other scales and transforms again and again under a
// pointer resting over a black surface: nothing the compositor reports then
// is the user's motion, and the saver runs on. (Modes and places are the
// session scenarios'.)
TEST(Wayland, ScaleAndTransformChangesUnderARestingPointerDoNotEndIt) {
  Sway sway(800, 600);
  ASSERT_TRUE(sway.AddOutput(640, 480, 800));
  ASSERT_TRUE(sway.Msg("seat - cursor set 1000 200"));
  Process saver(SaverCommand(), sway.Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  const char* const kChanges[] = {"scale 2",       "transform 90", "scale 1.5",
                                  "transform 270", "scale 1",      "transform normal"};
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(sway.Msg(std::string("output HEADLESS-2 ") + kChanges[i % 6]));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(saver.Running()) << "ended after change " << i << ": " << kChanges[i % 6];
  }
  ASSERT_TRUE(ShowsTheTime(sway, "HEADLESS-1", 800, 600, &shown)) << shown;
  ASSERT_TRUE(saver.Running());
  ASSERT_TRUE(sway.Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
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
  size_t away = TimesSaid(idle.Stderr(), "the user is away");
  ASSERT_TRUE(sway.Key());  // into the lock: the daemon starts anew
  // A saver again, under the lock (sway keeps the lock on top), and the
  // user away from it for a moment.
  ASSERT_TRUE(WaitFor([&] { return !savers().empty(); }, 6000)) << idle.Stderr();
  ASSERT_TRUE(WaitFor([&] { return TimesSaid(idle.Stderr(), "the user is away") > away; }, 5000))
      << idle.Stderr();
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

}  // namespace
