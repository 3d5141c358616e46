// The shown second follows the wall clock when the clock jumps, read back
// from the screen many times a second. (As the clock runs, it is a session
// scenario, run on each window system.)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "clocks.h"
#include "image.h"
#include "process.h"
#include "xserver.h"

namespace {

using namespace harness;

const int kWidth = 640;
const int kHeight = 480;

// The wall clock set back an hour, then forward a day and half an hour,
// while the saver runs: it follows within about a second and keeps ticking.
// Then set while the next second's frame, drawn ahead, waits for its
// boundary (10 ms before it), a second forward and an hour back: from the
// boundary on the face shows the time it is, not that frame's.
TEST(Seconds, FollowTheWallClockWhenItIsSet) {
  char path[] = "/tmp/vesmor-faketime-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  struct Remove {  // pass or fail
    const char* path;
    ~Remove() { unlink(path); }
  } cleanup{path};
  // Written whole, then put in place: libfaketime reads the file at every
  // clock call, and one that finds it half written ends the program.
  auto setOffset = [&](int seconds) {
    std::string next = std::string(path) + ".next";
    std::ofstream(next) << (seconds < 0 ? "" : "+") << seconds << "\n";
    rename(next.c_str(), path);
  };
  setOffset(0);

  Xvfb x(kWidth, kHeight);
  std::vector<std::string> env = SaverEnv(x);
  PreloadFakeTime(env);
  env.push_back(std::string("FAKETIME_TIMESTAMP_FILE=") + path);
  env.push_back("FAKETIME_NO_CACHE=1");
  Process saver({SaverPath(), "/s"}, env);
  Window w = WaitForSaverWindow(x.Dpy(), kWidth, kHeight, 5000);
  ASSERT_NE(w, 0u);

  struct Setting {
    int offset;
    bool whileAFrameWaits;
  };
  for (Setting set : {Setting{-3600, false}, Setting{86400 + 1800, false},
                      Setting{86400 + 1801, true}, Setting{86400 + 1801 - 3600, true}}) {
    int offset = set.offset;
    if (set.whileAFrameWaits) SleepUntilFraction(990);
    setOffset(offset);
    int64_t stepped = WallMs();
    // Within about a second the face shows the new time (just after the
    // boundary where a frame waited) ...
    std::string shown;
    ASSERT_TRUE(WaitFor(
        [&] {
          shown = DecodeFace(Capture(x.Dpy(), w)).digits;
          return shown == DigitsNow(offset) ||
                 (!set.whileAFrameWaits && shown == DigitsNow(offset - 1));
        },
        3000))
        << "offset " << offset << ": shows " << shown;
    // (A frame shown for the wrong second would stay until the next one,
    // most of a second.)
    EXPECT_LE(WallMs() - stepped, set.whileAFrameWaits ? 300 : 1200) << "offset " << offset;
    // ... and keeps ticking with it.
    EXPECT_EQ(SecondsFault(AnalyseSeconds(WatchClock(x.Dpy(), w, 2500, 20), offset), 2, 150), "")
        << "offset " << offset;
  }
  EXPECT_EQ(saver.Stderr(), "");
}

// Over a minute, each second shown once, in order, soon after its
// boundary and never before it: the frames drawn ahead of their seconds
// neither skip one nor show one twice.
TEST(Seconds, EachShownOnceInOrderForAMinute) {
  Xvfb x(kWidth, kHeight);
  Process saver({SaverPath(), "/s"}, SaverEnv(x));
  Window w = WaitForSaverWindow(x.Dpy(), kWidth, kHeight, 5000);
  ASSERT_NE(w, 0u);
  SecondsReport r = AnalyseSeconds(WatchClock(x.Dpy(), w, 60000, 10));
  EXPECT_EQ(SecondsFault(r, 59, 150), "");
  EXPECT_EQ(saver.Stderr(), "");
}

// The machine's clock stepped while the saver runs (which needs root): the
// face follows at once and every later second on time, none skipped.
struct StepCase {
  const char* name;
  int64_t stepMs;
};

std::ostream& operator<<(std::ostream& os, const StepCase& c) { return os << c.name; }

class ClockStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(ClockStepTest, FollowsAStepAtOnce) {
  const StepCase& c = GetParam();
  if (std::string why = ClockStepRefused(); !why.empty()) GTEST_SKIP() << why;
  Xvfb x(kWidth, kHeight);
  Process saver({SaverPath(), "/s"}, SaverEnv(x));
  Window w = WaitForSaverWindow(x.Dpy(), kWidth, kHeight, 5000);
  ASSERT_NE(w, 0u);

  // 300 ms into a second: +0.5 s lands before the next boundary, +0.9 s
  // jumps over it, -1 h goes back.
  SleepUntilFraction(300);
  ClockStep step(c.stepMs);
  ASSERT_TRUE(step.Stepped());
  int64_t stepped = WallMs();
  std::vector<ShownClock> samples = WatchClock(x.Dpy(), w, 2500, 5);

  // Within 150 ms of the step the face shows the time the clock now tells.
  size_t i = 0;
  while (i < samples.size() && samples[i].wallMs < stepped + 150) ++i;
  ASSERT_LT(i, samples.size());
  int64_t ms = samples[i].wallMs;
  EXPECT_TRUE(samples[i].digits == DigitsAt(ms) || samples[i].digits == DigitsAt(ms - 150))
      << "shows " << samples[i].digits << " 150 ms after the step";
  // Every later second within 150 ms of its boundary, none skipped.
  SecondsReport r =
      AnalyseSeconds(std::vector<ShownClock>(samples.begin() + (long)i, samples.end()));
  EXPECT_EQ(SecondsFault(r, 2, 150), "");
  EXPECT_EQ(saver.Stderr(), "");
}

// A step is undone however the test ends: here the process that made it
// is killed outright (SIGKILL), and its guardian steps the clock back.
TEST(ClockStep, IsUndoneWhenTheTestProcessIsKilled) {
  if (std::string why = ClockStepRefused(); !why.empty()) GTEST_SKIP() << why;
  // The wall clock's lead over the monotonic one, which only a step changes.
  auto lead = [] {
    struct timespec wall, mono;
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    return (wall.tv_sec - mono.tv_sec) * 1000 + (wall.tv_nsec - mono.tv_nsec) / 1000000;
  };
  int64_t before = lead();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    ClockStep step(500);
    char stepped = step.Stepped() ? 1 : 0;
    if (write(ready[1], &stepped, 1) == 1) pause();
    _exit(0);
  }
  close(ready[1]);
  char stepped = 0;
  ASSERT_EQ(read(ready[0], &stepped, 1), 1);
  close(ready[0]);
  EXPECT_EQ(stepped, 1);
  EXPECT_NEAR(lead() - before, 500, 50) << "the clock was not stepped";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(WaitFor([&] { return std::abs(lead() - before) < 50; }, 2000))
      << "the clock is " << lead() - before << " ms off";
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockStepTest,
                         ::testing::Values(StepCase{"HalfASecondOn", 500},
                                           StepCase{"NineTenthsOn", 900},
                                           StepCase{"AnHourBack", -3600 * 1000}),
                         [](const ::testing::TestParamInfo<StepCase>& p) { return p.param.name; });

}  // namespace
