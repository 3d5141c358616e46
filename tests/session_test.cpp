// The scenarios every kind of session runs, and the one table of them.
#include "session_test.h"

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "clocks.h"
#include "process.h"

using namespace harness;

namespace {

// The time at the screen's size with nothing over it.
bool ShowsTheTimeOn(const Session& session, std::string* shown) {
  Image img;
  if (WaitFor(
          [&] {
            img = session.Screen();
            *shown = img.width == 800 && img.height == 600 ? DecodeFace(img).digits : "";
            return ShowsRecentTime(*shown) && SingleColour(img).has_value();
          },
          30000))
    return true;
  *shown += " " + Describe(img);
  return false;
}

// Why the kind cannot run the scenario here, or "".
std::string Skipped(const std::string& name, bool quickScreen = false) {
  const SessionKind& kind = FindSession(name);
  if (std::string why = kind.unavailable(); !why.empty()) return why;
  if (quickScreen && !kind.readsQuickly)
    return name + "'s screen reads back too slowly to watch each second";
  return "";
}

std::string SessionName(const ::testing::TestParamInfo<std::string>& p) { return p.param; }

std::string SessionInputName(
    const ::testing::TestParamInfo<std::tuple<std::string, SessionInput>>& p) {
  std::ostringstream name;
  name << std::get<0>(p.param) << std::get<1>(p.param);
  return name.str();
}

// How long a program that has nothing to do may take to end: its start and
// the reading of its command line, on a loaded machine.
const int kEndsAtOnceMs = 3000;

// Command lines of each mode, and of none.
const SessionMode kModes[] = {
    {"NoArgument", {}, true},       {"S", {"s"}, true},
    {"SlashS", {"/s"}, true},       {"DashCapitalS", {"-S"}, true},
    {"SlashC", {"/c"}, true},       {"ExtraArgument", {"/s", "extra"}, true},
    {"SlashX", {"/x"}, false},      {"SlashCWithAHandle", {"/c:500"}, false},
    {"SlashPAlone", {"/p"}, false}, {"SlashPWithoutAHost", {"/p", "500"}, false}};

std::string SessionModeName(
    const ::testing::TestParamInfo<std::tuple<std::string, SessionMode>>& p) {
  return std::get<0>(p.param) + std::get<1>(p.param).name;
}

bool CanGive(const std::string& kind, SessionInput input) {
  const std::vector<SessionInput>& inputs = FindSession(kind).inputs;
  return std::find(inputs.begin(), inputs.end(), input) != inputs.end();
}

const FrozenClock kFrozenClocks[] = {
    {"Year3001", "3001-01-01 13:14:15", "131415", false, ""},
    {"Year9999", "9999-12-31 23:59:58", "235958", false, ""},
    {"SixteenBitScreen", "2026-12-15 21:43:50", "214350", true,
     "vesmor: no GLX format with 8 bits a colour: drawing in 5/6/5 bits\n"}};

std::string FrozenClockName(
    const ::testing::TestParamInfo<std::tuple<std::string, FrozenClock>>& p) {
  return std::get<0>(p.param) + std::get<1>(p.param).name;
}

// Every kind that arranges monitors, with every layout and a key, a click
// and a motion; monitors over each other with a key and a motion.
std::vector<std::tuple<std::string, Layout, SessionInput>> EveryLayout() {
  std::vector<std::tuple<std::string, Layout, SessionInput>> rows;
  for (const std::string& name : SessionNames())
    if (FindSession(name).makeLayout) {
      for (const Layout* layout : {&kTwoMonitors, &kThreeMonitors})
        for (SessionInput input :
             {SessionInput::Key, SessionInput::LeftButton, SessionInput::Motion})
          rows.emplace_back(name, *layout, input);
      for (SessionInput input : {SessionInput::Key, SessionInput::Motion})
        rows.emplace_back(name, kOverlappingMonitors, input);
    }
  return rows;
}

std::string SessionLayoutName(
    const ::testing::TestParamInfo<std::tuple<std::string, Layout, SessionInput>>& p) {
  std::ostringstream name;
  name << std::get<0>(p.param) << std::get<1>(p.param) << std::get<2>(p.param);
  return name.str();
}

// Whether the monitors share any pixel.
bool Overlap(const Monitor& a, const Monitor& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Every pixel of the monitor beyond the primary one is black.
bool BlackBeyond(const Session& session, const Monitor& mon, const Monitor& primary) {
  Image img = session.ScreenArea(AreaOf(mon));
  if (img.width != mon.width || img.height != mon.height) return false;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      int lx = mon.x + x, ly = mon.y + y;
      bool overPrimary = lx >= primary.x && lx < primary.x + primary.width && ly >= primary.y &&
                         ly < primary.y + primary.height;
      if (!overPrimary && img.At(x, y) != 0) return false;
    }
  return true;
}

// Waits for the area to show the next frame, in another colour than now:
// the program has been through a timer tick, and has handled what it was
// told before.
bool NextFrame(const Session& session, const Area& area, int timeoutMs) {
  std::optional<uint32_t> now = SingleColour(session.ScreenArea(area));
  return WaitFor(
      [&] {
        std::optional<uint32_t> later = SingleColour(session.ScreenArea(area));
        return later && later != now;
      },
      timeoutMs);
}

// Every window of the ended program went with it: at once, or as soon as
// the server has taken the closed connection's windows away (where the
// session can tell).
void ExpectNothingLeft(const Session& session) {
  if (!session.LeftBehind().has_value()) return;
  std::string left;
  EXPECT_TRUE(WaitFor([&] { return (left = *session.LeftBehind()).empty(); }, 2000))
      << "left behind:" << left;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const FrozenClock& c) { return os << c.name; }
std::ostream& operator<<(std::ostream& os, const SessionMode& mode) { return os << mode.name; }

TEST_P(SessionInputTest, ShowsTheTimeAndTheInputEndsIt) {
  auto [kind, input] = GetParam();
  if (std::string why = Skipped(kind); !why.empty()) GTEST_SKIP() << why;
  if (!CanGive(kind, input)) GTEST_SKIP() << kind << " cannot give this input";
  std::unique_ptr<Session> session = MakeSession(kind, 800, 600);
  if (input == SessionInput::Motion) {
    ASSERT_TRUE(session->Move(100, 100));
  }
  Process saver(session->Program({"/s"}), session->Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTimeOn(*session, &shown)) << shown;
  if (input == SessionInput::Motion) {
    // The pointer rests where it was before the saver started: nothing
    // moves there, however the window first hears of it (as it comes
    // under the pointer, or at the first report after).
    ASSERT_TRUE(session->Move(100, 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(saver.Running()) << "ended when the pointer came to rest";
    ASSERT_TRUE(session->Move(101, 100));
  } else {
    ASSERT_TRUE(session->Give(input));
  }
  EXPECT_EQ(saver.Wait(kInputEndsItMs + session->CloseDelayMs()), 0);
  ExpectNothingLeft(*session);
  if (session->StderrIsTheProgramsAlone()) {
    EXPECT_EQ(Troubles(saver.Stderr()), "");
  }
}

TEST_P(SessionModeTest, ShowsTheSaverOrEndsAtOnceShowingNothing) {
  auto [kind, mode] = GetParam();
  if (std::string why = Skipped(kind); !why.empty()) GTEST_SKIP() << why;
  if (mode.saver && !CanGive(kind, SessionInput::Key))
    GTEST_SKIP() << kind << " cannot give a key to end the saver";
  std::unique_ptr<Session> session = MakeSession(kind, 800, 600);
  std::vector<std::string> env = session->Env();
  if (!mode.saver) {
    // Ending at once is silent; the trace would say why.
    env.erase(std::remove(env.begin(), env.end(), "VESMOR_TRACE=1"), env.end());
  }
  Process saver(session->Program(mode.args), env);
  if (mode.saver) {
    std::string shown;
    ASSERT_TRUE(ShowsTheTimeOn(*session, &shown)) << shown;
    ASSERT_TRUE(session->Give(SessionInput::Key));
    EXPECT_EQ(saver.Wait(kInputEndsItMs + session->CloseDelayMs()), 0);
    ExpectNothingLeft(*session);
  } else {
    std::string shows;
    while (saver.Running() && !saver.Wait(50)) {
      if (std::optional<std::string> left = session->LeftBehind()) shows += *left;
      ASSERT_EQ(shows, "") << "it shows something";
    }
    EXPECT_EQ(saver.Wait(kEndsAtOnceMs + session->StartDelayMs()), 0);
  }
  if (session->StderrIsTheProgramsAlone()) {
    EXPECT_EQ(Troubles(saver.Stderr()), "");
  }
}

TEST_P(SessionFrozenClockTest, ShowsTheTimeItIsGiven) {
  auto [kind, c] = GetParam();
  if (std::string why = Skipped(kind); !why.empty()) GTEST_SKIP() << why;
  if (c.shallow && !FindSession(kind).makeShallow)
    GTEST_SKIP() << kind << " has no screen of 16 bits a pixel";
  std::unique_ptr<Session> session =
      c.shallow ? FindSession(kind).makeShallow(640, 480) : MakeSession(kind, 640, 480);
  std::vector<std::string> env = session->Env();
  FreezeClock(env, c.time);
  Process saver(session->Program({"/s"}), env);
  std::string shown;
  EXPECT_TRUE(WaitFor(
      [&] {
        Image img = session->Screen();
        shown = img.width == 640 && img.height == 480 ? DecodeFace(img).digits : "";
        return shown == c.digits;
      },
      30000))
      << "shows " << shown;
  if (CanGive(kind, SessionInput::Key)) {
    ASSERT_TRUE(session->Give(SessionInput::Key));
    EXPECT_EQ(saver.Wait(kInputEndsItMs + session->CloseDelayMs()), 0);
  }
  if (session->StderrIsTheProgramsAlone()) {
    EXPECT_EQ(Troubles(saver.Stderr()), c.said);
  }
}

TEST_P(SessionLayoutTest, ClockOnThePrimaryOthersBlackAndAnyInputEndsIt) {
  auto [kind, layout, input] = GetParam();
  if (std::string why = Skipped(kind); !why.empty()) GTEST_SKIP() << why;
  if (std::string why = FindSession(kind).layoutsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  std::unique_ptr<Session> session = FindSession(kind).makeLayout(layout);
  auto started = std::chrono::steady_clock::now();
  Process saver(session->Program({"/s"}), session->Env());
  const Monitor& primary = layout.monitors[0];
  if (session->WindowOver(AreaOf(primary)).has_value()) {
    ASSERT_TRUE(WaitFor([&] { return *session->WindowOver(AreaOf(primary)); }, 30000))
        << "no window over the primary monitor; the saver "
        << (saver.Running() ? "runs" : "has ended") << ", its standard error:\n"
        << saver.Stderr();
  }
  // (The desktop shows through until the first frame.)
  std::string shown;
  EXPECT_TRUE(WaitFor(
      [&] {
        return ShowsRecentTime(shown = DecodeFace(session->ScreenArea(AreaOf(primary))).digits);
      },
      30000))
      << "the clock shows " << shown;
  // Every other monitor is black, but where it shows the clock's.
  for (size_t i = 1; i < layout.monitors.size(); ++i) {
    const Monitor& mon = layout.monitors[i];
    const Area area = AreaOf(mon);
    if (!Overlap(mon, primary) && session->WindowOver(area).has_value()) {
      EXPECT_TRUE(WaitFor([&] { return *session->WindowOver(area); }, 10000))
          << "no window over " << mon.name;
    }
    EXPECT_TRUE(WaitFor([&] { return BlackBeyond(*session, mon, primary); }, 10000))
        << mon.name << " is not black: " << Describe(session->ScreenArea(area));
  }

  // Nothing but the user ends it: five seconds on it runs, with the clock's
  // window the active one.
  std::this_thread::sleep_until(started + std::chrono::seconds(5));
  ASSERT_TRUE(saver.Running()) << "ended by itself";
  if (std::optional<bool> active = session->ClockActive(primary)) {
    EXPECT_TRUE(*active) << "the clock window is not the active one";
  }

  // Input over the last monitor; the pointer's first report there only
  // tells where it rests (nothing moves where it rests already).
  auto [restX, restY] = RestingPlace(layout);
  ASSERT_TRUE(session->Move(restX, restY));
  ASSERT_TRUE(NextFrame(*session, AreaOf(primary), 5000));
  ASSERT_TRUE(saver.Running()) << "ended when the pointer came to rest";
  if (input == SessionInput::Motion) {
    ASSERT_TRUE(session->Move(restX + 1, restY));
  } else {
    ASSERT_TRUE(session->Give(input));
  }
  EXPECT_EQ(saver.Wait(kInputEndsItMs + session->CloseDelayMs()), 0);
  ExpectNothingLeft(*session);
  if (session->StderrIsTheProgramsAlone()) {
    EXPECT_EQ(Troubles(saver.Stderr()), "");
  }
}

TEST_P(SessionSignalTest, EndsItAtOnceAndQuietly) {
  auto [kind, signal] = GetParam();
  if (std::string why = Skipped(kind); !why.empty()) GTEST_SKIP() << why;
  if (!FindSession(kind).linuxProgram) GTEST_SKIP() << "signals end the Linux program";
  std::unique_ptr<Session> session = MakeSession(kind, 800, 600);
  Process saver(session->Program({"/s"}), session->Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTimeOn(*session, &shown)) << shown;
  kill(saver.Pid(), signal);
  // At once: well within a second even on a loaded machine.
  EXPECT_EQ(saver.Wait(1000), std::optional<int>(-signal));
  ExpectNothingLeft(*session);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

TEST_P(SessionSecondsTest, ShownSecondFollowsTheWallClockWhateverTheStart) {
  if (std::string why = Skipped(GetParam(), true); !why.empty()) GTEST_SKIP() << why;
  std::unique_ptr<Session> session = MakeSession(GetParam(), 800, 600);
  SleepUntilFraction(500);  // the worst start for a timer counted from launch
  Process saver(session->Program({"/s"}), session->Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTimeOn(*session, &shown)) << shown;
  // A sample is timed from when its capture began: the capture's own time
  // is not the program's.
  std::vector<ShownClock> samples = WatchClock([&] { return session->Screen(); }, 4500, 10);
  EXPECT_EQ(SecondsFault(AnalyseSeconds(samples), 4, 150 + session->FrameDelayMs()), "");
}

TEST_P(SessionLostTest, ShowsTheTimeAndTheServersDeathEndsItWithOne) {
  if (std::string why = Skipped(GetParam()); !why.empty()) GTEST_SKIP() << why;
  std::unique_ptr<Session> session = MakeSession(GetParam(), 800, 600);
  std::vector<std::string> env = session->Env();
  env.erase(std::remove(env.begin(), env.end(), "VESMOR_TRACE=1"), env.end());
  Process saver(session->Program({"/s"}), env);
  std::string shown;
  ASSERT_TRUE(ShowsTheTimeOn(*session, &shown)) << shown;
  session->Kill();
  EXPECT_EQ(saver.Wait(2000), 1);
  if (session->StderrIsTheProgramsAlone()) {
    EXPECT_EQ(Troubles(saver.Stderr()), "");
  }
}

// Every kind with every input, command line and frozen clock.
INSTANTIATE_TEST_SUITE_P(Sessions, SessionInputTest,
                         ::testing::Combine(::testing::ValuesIn(SessionNames()),
                                            ::testing::ValuesIn(EverySessionInput())),
                         SessionInputName);
INSTANTIATE_TEST_SUITE_P(Sessions, SessionModeTest,
                         ::testing::Combine(::testing::ValuesIn(SessionNames()),
                                            ::testing::ValuesIn(kModes)),
                         SessionModeName);
INSTANTIATE_TEST_SUITE_P(Sessions, SessionFrozenClockTest,
                         ::testing::Combine(::testing::ValuesIn(SessionNames()),
                                            ::testing::ValuesIn(kFrozenClocks)),
                         FrozenClockName);
INSTANTIATE_TEST_SUITE_P(Sessions, SessionLayoutTest, ::testing::ValuesIn(EveryLayout()),
                         SessionLayoutName);
INSTANTIATE_TEST_SUITE_P(Sessions, SessionSignalTest,
                         ::testing::Combine(::testing::ValuesIn(SessionNames()),
                                            ::testing::Values(SIGTERM, SIGINT, SIGHUP)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, int>>& p) {
                           return std::get<0>(p.param) + sigabbrev_np(std::get<1>(p.param));
                         });
INSTANTIATE_TEST_SUITE_P(Sessions, SessionSecondsTest, ::testing::ValuesIn(SessionNames()),
                         SessionName);
INSTANTIATE_TEST_SUITE_P(Sessions, SessionLostTest, ::testing::ValuesIn(SessionNames()),
                         SessionName);
