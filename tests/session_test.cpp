// The scenarios every kind of session runs, and the one table of them.
#include "session_test.h"

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "clocks.h"
#include "process.h"

using namespace harness;

namespace {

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

}  // namespace

bool SessionFixture::Open(const std::string& kind, const std::vector<Can>& needs, int width,
                          int height) {
  return Open(
      kind, needs, [&](const SessionKind& k) { return k.make(width, height); }, width, height);
}

bool SessionFixture::Open(const std::string& kind, const std::vector<Can>& needs,
                          const std::function<std::unique_ptr<Session>(const SessionKind&)>& make,
                          int width, int height) {
  m_kind = &FindSession(kind);
  if (std::string why = Cannot(*m_kind, needs); !why.empty()) {
    [&] { GTEST_SKIP() << why; }();
    return false;
  }
  m_width = width;
  m_height = height;
  m_session = make(*m_kind);
  return true;
}

std::vector<std::string> SessionFixture::Env(bool trace) const {
  std::vector<std::string> env = m_session->Env();
  if (!trace) env.erase(std::remove(env.begin(), env.end(), "VESMOR_TRACE=1"), env.end());
  return env;
}

Process& SessionFixture::Start(const std::vector<std::string>& args) { return Start(args, Env()); }

Process& SessionFixture::Start(const std::vector<std::string>& args,
                               const std::vector<std::string>& env) {
  return m_saver.emplace(m_session->Program(args), env);
}

::testing::AssertionResult SessionFixture::ShowsTheTime() {
  Image img;
  std::string shown;
  if (WaitFor(
          [&] {
            img = m_session->Screen();
            shown = img.width == m_width && img.height == m_height ? DecodeFace(img).digits : "";
            return ShowsRecentTime(shown) && SingleColour(img).has_value();
          },
          30000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the screen shows " << shown << " " << Describe(img)
         << (m_saver && !m_saver->Running() ? "; the saver ended" : "");
}

void SessionFixture::ExpectSaid(const std::string& said) {
  if (m_session->StderrIsTheProgramsAlone()) {
    EXPECT_EQ(Troubles(m_saver->Stderr()), said);
  }
}

bool SessionFixture::Has(Can what) const { return m_kind->can.count(what) > 0; }

void SessionFixture::TearDown() {
  // A server stopped by a scenario that failed half-way must end.
  if (m_session) m_session->Freeze(false);
}

namespace {

// Every window of the ended program went with it: at once, or as soon as
// the server has taken the closed connection's windows away (where the
// session can tell).
void ExpectNothingLeft(const SessionKind& kind, const Session& session) {
  if (!kind.can.count(Can::TellLeftBehind)) return;
  std::string left;
  EXPECT_TRUE(WaitFor([&] { return (left = session.LeftBehind()).empty(); }, 2000))
      << "left behind:" << left;
}

// What the trace says where the program found no server to connect to:
// none there (X11), none or gone before the connection was set up
// (Wayland).
bool NeverConnected(const std::string& said) {
  for (const char* words : {"cannot open the display", "cannot connect", "before it was set up"})
    if (said.find(words) != std::string::npos) return true;
  return false;
}

// When a scenario kills the server: once the time shows, or that long
// after the program started.
const int kOnceShown = -1;

}  // namespace

std::ostream& operator<<(std::ostream& os, const FrozenClock& c) { return os << c.name; }
std::ostream& operator<<(std::ostream& os, const SessionMode& mode) { return os << mode.name; }
std::ostream& operator<<(std::ostream& os, const BrokenWayland& broken) {
  return os << broken.name;
}

TEST_P(SessionInputTest, ShowsTheTimeAndTheInputEndsIt) {
  auto [kind, input] = GetParam();
  if (!Open(kind, {Giving(input)})) return;
  if (input == SessionInput::Motion) {
    ASSERT_TRUE(m_session->Move(100, 100));
  }
  Process& saver = Start();
  ASSERT_TRUE(ShowsTheTime());
  if (input == SessionInput::Motion) {
    // The pointer rests where it was before the saver started: nothing
    // moves there, however the window first hears of it (as it comes
    // under the pointer, or at the first report after).
    ASSERT_TRUE(m_session->Move(100, 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(saver.Running()) << "ended when the pointer came to rest";
    ASSERT_TRUE(m_session->Move(101, 100));
  } else {
    ASSERT_TRUE(m_session->Give(input));
  }
  EXPECT_EQ(saver.Wait(kInputEndsItMs + m_session->CloseDelayMs()), 0);
  ExpectNothingLeft(*m_kind, *m_session);
  ExpectSaid();
}

TEST_P(SessionFirstMotionTest, OnlyRecordsAndTheSecondEndsIt) {
  if (!Open(GetParam(), {Can::Motion, Can::FirstReportMoves})) return;
  ASSERT_TRUE(m_session->Move(100, 100));
  Process& saver = Start();
  ASSERT_TRUE(ShowsTheTime());
  ASSERT_TRUE(m_session->Move(150, 120));
  ASSERT_TRUE(NextFrame(*m_session, {0, 0, m_width, m_height}, 5000));
  ASSERT_TRUE(saver.Running()) << "ended at the pointer's first report";
  ASSERT_TRUE(m_session->Move(151, 120));
  EXPECT_EQ(saver.Wait(kInputEndsItMs + m_session->CloseDelayMs()), 0);
  ExpectSaid();
}

TEST_P(SessionModeTest, ShowsTheSaverOrEndsAtOnceShowingNothing) {
  auto [kind, mode] = GetParam();
  std::vector<Can> needs;
  if (mode.saver) needs.push_back(Can::Key);
  if (!Open(kind, needs)) return;
  // Ending at once is silent; the trace would say why.
  Process& saver = Start(mode.args, Env(mode.saver));
  if (mode.saver) {
    ASSERT_TRUE(ShowsTheTime());
    ASSERT_TRUE(m_session->Give(SessionInput::Key));
    EXPECT_EQ(saver.Wait(kInputEndsItMs + m_session->CloseDelayMs()), 0);
    ExpectNothingLeft(*m_kind, *m_session);
  } else {
    std::string shows;
    while (saver.Running() && !saver.Wait(50)) {
      if (Has(Can::TellLeftBehind)) shows += m_session->LeftBehind();
      ASSERT_EQ(shows, "") << "it shows something";
    }
    EXPECT_EQ(saver.Wait(kEndsAtOnceMs + m_session->StartDelayMs()), 0);
  }
  ExpectSaid();
}

TEST_P(SessionFrozenClockTest, ShowsTheTimeItIsGiven) {
  auto [kind, c] = GetParam();
  std::vector<Can> needs;
  if (c.shallow) needs.push_back(Can::ShallowScreen);
  if (!Open(
          kind, needs,
          [&](const SessionKind& k) {
            return c.shallow ? k.makeShallow(640, 480) : k.make(640, 480);
          },
          640, 480))
    return;
  std::vector<std::string> env = Env();
  FreezeClock(env, c.time);
  Process& saver = Start({"/s"}, env);
  std::string shown;
  EXPECT_TRUE(WaitFor(
      [&] {
        Image img = m_session->Screen();
        shown = img.width == 640 && img.height == 480 ? DecodeFace(img).digits : "";
        return shown == c.digits;
      },
      30000))
      << "shows " << shown;
  if (Has(Can::Key)) {
    ASSERT_TRUE(m_session->Give(SessionInput::Key));
    EXPECT_EQ(saver.Wait(kInputEndsItMs + m_session->CloseDelayMs()), 0);
  }
  ExpectSaid(c.said);
}

TEST_P(SessionLayoutTest, ClockOnThePrimaryOthersBlackAndAnyInputEndsIt) {
  auto [kind, layout, input] = GetParam();
  std::vector<Can> needs = {Can::Layouts, Giving(input)};
  if (std::string(layout.name) == kOverlappingMonitors.name)
    needs.push_back(Can::OverlappingLayouts);
  if (!Open(
          kind, needs, [&](const SessionKind& k) { return k.makeLayout(layout); },
          layout.monitors[0].width, layout.monitors[0].height))
    return;
  Session& session = *m_session;
  auto started = std::chrono::steady_clock::now();
  Process& saver = Start();
  const Monitor& primary = layout.monitors[0];
  if (Has(Can::TellWindows)) {
    ASSERT_TRUE(WaitFor([&] { return session.WindowOver(AreaOf(primary)); }, 30000))
        << "no window over the primary monitor; the saver "
        << (saver.Running() ? "runs" : "has ended") << ", its standard error:\n"
        << saver.Stderr();
  }
  // (The desktop shows through until the first frame.)
  std::string shown;
  EXPECT_TRUE(WaitFor(
      [&] {
        return ShowsRecentTime(shown = DecodeFace(session.ScreenArea(AreaOf(primary))).digits);
      },
      30000))
      << "the clock shows " << shown;
  // Every other monitor is black, but where it shows the clock's.
  for (size_t i = 1; i < layout.monitors.size(); ++i) {
    const Monitor& mon = layout.monitors[i];
    const Area area = AreaOf(mon);
    if (!Overlap(mon, primary) && Has(Can::TellWindows)) {
      EXPECT_TRUE(WaitFor([&] { return session.WindowOver(area); }, 10000))
          << "no window over " << mon.name;
    }
    EXPECT_TRUE(WaitFor([&] { return BlackBeyond(session, mon, primary); }, 10000))
        << mon.name << " is not black: " << Describe(session.ScreenArea(area));
  }

  // Nothing but the user ends it: five seconds on it runs, with the clock's
  // window the active one.
  std::this_thread::sleep_until(started + std::chrono::seconds(5));
  ASSERT_TRUE(saver.Running()) << "ended by itself";
  if (Has(Can::TellActive)) {
    EXPECT_TRUE(session.ClockActive(primary)) << "the clock window is not the active one";
  }

  // Input over the last monitor; the pointer's first report there only
  // tells where it rests (nothing moves where it rests already).
  auto [restX, restY] = RestingPlace(layout);
  ASSERT_TRUE(session.Move(restX, restY));
  ASSERT_TRUE(NextFrame(session, AreaOf(primary), 5000));
  ASSERT_TRUE(saver.Running()) << "ended when the pointer came to rest";
  if (input == SessionInput::Motion) {
    ASSERT_TRUE(session.Move(restX + 1, restY));
  } else {
    ASSERT_TRUE(session.Give(input));
  }
  EXPECT_EQ(saver.Wait(kInputEndsItMs + session.CloseDelayMs()), 0);
  ExpectNothingLeft(*m_kind, session);
  ExpectSaid();
}

namespace {

// How long a monitor plugged in may show what was under the saver.
const int kCoveredWithinMs = 2000;

// The clock shows on the layout's primary monitor, every other one is
// black, and no window of the program is left over a monitor that went
// (where the kind tells).
::testing::AssertionResult Follows(const SessionKind& kind, const Session& session,
                                   const Layout& layout) {
  const Monitor& primary = layout.monitors[0];
  const bool tellsWindows = kind.can.count(Can::TellWindows) > 0;
  for (size_t i = 1; i < layout.monitors.size(); ++i) {
    const Monitor& mon = layout.monitors[i];
    if (!WaitFor(
            [&] {
              return (!tellsWindows || session.WindowOver(AreaOf(mon))) &&
                     BlackBeyond(session, mon, primary);
            },
            kCoveredWithinMs + session.FrameDelayMs()))
      return ::testing::AssertionFailure()
             << mon.name
             << " is not covered in black: " << Describe(session.ScreenArea(AreaOf(mon)));
  }
  std::string shown;
  if (!WaitFor(
          [&] {
            return ShowsRecentTime(shown = DecodeFace(session.ScreenArea(AreaOf(primary))).digits);
          },
          10000))
    return ::testing::AssertionFailure()
           << "the clock is not on " << primary.name << ": shows " << shown;
  if (tellsWindows && !WaitFor([&] { return session.WindowsOnlyOver(layout); }, 2000))
    return ::testing::AssertionFailure() << "a window outlived its monitor";
  return ::testing::AssertionSuccess();
}

// Whether a monitor of one layout of the change is missing from the next.
bool Unplugs(const MonitorChange& change) {
  const Layout* before = &change.from;
  for (const Layout& after : change.changes) {
    for (const Monitor& m : before->monitors)
      if (std::none_of(after.monitors.begin(), after.monitors.end(),
                       [&](const Monitor& a) { return std::string(a.name) == m.name; }))
        return true;
    before = &after;
  }
  return false;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const MonitorChange& change) {
  return os << change.name;
}

TEST_P(SessionMonitorsTest, TheClockFollowsThePrimaryAndOnlyTheUserEndsIt) {
  auto [kind, change] = GetParam();
  const Layout& from = change.from;
  std::vector<Can> needs = {Can::Layouts, Can::ChangeMonitors, Giving(change.end)};
  if (Unplugs(change)) needs.push_back(Can::UnplugMonitors);
  if (!Open(
          kind, needs, [&](const SessionKind& k) { return k.makeLayout(from); },
          from.monitors[0].width, from.monitors[0].height))
    return;
  Session& session = *m_session;
  auto [restX, restY] = RestingPlace(from);
  ASSERT_TRUE(session.Move(restX, restY));
  Process& saver = Start();
  ASSERT_TRUE(Follows(*m_kind, session, from));
  for (const Layout& layout : change.changes) {
    ASSERT_TRUE(session.SetMonitors(layout)) << "the monitors did not change to " << layout;
    EXPECT_TRUE(Follows(*m_kind, session, layout)) << "after the change to " << layout;
    ASSERT_TRUE(saver.Running()) << "ended by the change to " << layout << "; " << saver.Stderr();
  }
  // Time for any report the changes would take for a move to reach it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(saver.Running()) << "ended by itself; " << saver.Stderr();
  if (change.end == SessionInput::Motion) {
    // The pointer's first report after a change may only tell where it
    // is; the next ones move it, to and fro (the changes may have left it
    // at an edge of the layout, past which it moves no further).
    for (int i = 0; i < 10 && saver.Running(); ++i)
      ASSERT_TRUE(session.Move(restX + (i % 2 ? 0 : 7), restY));
  } else {
    ASSERT_TRUE(session.Give(change.end));
  }
  EXPECT_EQ(saver.Wait(kInputEndsItMs + session.CloseDelayMs()), 0);
  ExpectNothingLeft(*m_kind, session);
  ExpectSaid();
}

TEST_P(SessionLockTest, TheLockEndsItAndAKeyTypedIntoItEndsOneStartedUnderIt) {
  if (!Open(GetParam(), {Can::Key, Can::Lock})) return;
  Start();
  ASSERT_TRUE(ShowsTheTime());
  auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(m_session->Lock(true)) << "the lock did not come";
  int left = 1500 - (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - asked)
                        .count();
  EXPECT_EQ(m_saver->Wait(std::max(left, 0) + m_session->CloseDelayMs()), 0)
      << "the saver stays over the lock";
  ExpectSaid();

  // Only the compositor can tell a saver under the lock of a key typed
  // into it (GNOME's companion starts none while it is locked).
  if (Has(Can::TellActivity)) {
    Process& under = Start();
    ASSERT_TRUE(WaitFor([&] { return TimesSaid(under.Stderr(), "the user is away") > 0; }, 10000))
        << under.Stderr();
    ASSERT_TRUE(under.Running());
    ASSERT_TRUE(m_session->Give(SessionInput::Key));
    EXPECT_EQ(under.Wait(kInputEndsItMs + m_session->CloseDelayMs()), 0)
        << "the key typed into the lock did not end the saver";
    ExpectSaid();
  }
  if (Has(Can::Unlock)) {
    ASSERT_TRUE(m_session->Lock(false)) << "the lock did not go";
    ExpectNothingLeft(*m_kind, *m_session);
  }
}

TEST_P(SessionIdleTest, TheIdleDaemonStartsOneSaverThatStaysUntilAKey) {
  if (!Open(GetParam(), {Can::Key, Can::IdleDaemon})) return;
  Process& daemon = m_session->StartIdleDaemon(1);
  // Savers it started that outlive the scenario, pass or fail.
  struct Savers {
    ~Savers() {
      for (pid_t pid : Running(SaverPath())) kill(pid, SIGTERM);
    }
  } savers;
  ASSERT_TRUE(ShowsTheTime()) << daemon.Stderr();
  std::set<pid_t> seen;
  auto shown = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - shown < std::chrono::seconds(3)) {
    for (pid_t pid : Running(SaverPath())) seen.insert(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(seen.size(), 1u) << "savers started one after another: " << daemon.Stderr();
  pid_t saver = *seen.begin();
  ASSERT_EQ(Running(SaverPath()), std::vector<pid_t>{saver}) << "it ended by itself";
  ASSERT_TRUE(m_session->Give(SessionInput::Key));
  // That saver ends; the daemon may start the next one a second after the
  // key.
  EXPECT_TRUE(WaitFor(
      [&] {
        std::vector<pid_t> running = Running(SaverPath());
        return std::find(running.begin(), running.end(), saver) == running.end();
      },
      kInputEndsItMs + m_session->CloseDelayMs()))
      << "the key did not end the saver";
  // Nothing of it is left (looked at before the next one may come).
  if (Has(Can::TellLeftBehind)) {
    std::string left;
    EXPECT_TRUE(WaitFor([&] { return (left = m_session->LeftBehind()).empty(); }, 500))
        << "left behind:" << left;
  }
  EXPECT_TRUE(daemon.Running());
  // (The daemon's own words come there too.)
  EXPECT_EQ(Troubles(daemon.Stderr()).find("vesmor: "), std::string::npos) << daemon.Stderr();
}

TEST_P(SessionSignalTest, EndsItAtOnceAndQuietly) {
  auto [kind, signal, inAHostsWindow] = GetParam();
  std::vector<Can> needs = {Can::Signal};
  if (inAHostsWindow) needs.push_back(Can::LendWindow);
  if (!Open(kind, needs)) return;
  if (inAHostsWindow) {
    // As the X11 hosts start it: the clock fills the window they lend.
    const Area host = {10, 10, 320, 240};
    std::string id = m_session->LendWindow(host);
    ASSERT_NE(id, "");
    Start({"-window-id", id});
    std::string shown;
    ASSERT_TRUE(harness::ShowsTheTime([&] { return m_session->ScreenArea(host); }, host.width,
                                      host.height, &shown))
        << shown;
  } else {
    Start();
    ASSERT_TRUE(ShowsTheTime());
  }
  Process& saver = *m_saver;
  kill(saver.Pid(), signal);
  // At once: well within a second even on a loaded machine.
  EXPECT_EQ(saver.Wait(1000), std::optional<int>(-signal));
  ExpectNothingLeft(*m_kind, *m_session);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

TEST_P(SessionSecondsTest, ShownSecondFollowsTheWallClockWhateverTheStart) {
  if (!Open(GetParam(), {Can::WatchEachSecond})) return;
  SleepUntilFraction(500);  // the worst start for a timer counted from launch
  Start();
  ASSERT_TRUE(ShowsTheTime());
  // A sample is timed from when its capture began: the capture's own time
  // is not the program's.
  std::vector<ShownClock> samples = WatchClock([&] { return m_session->Screen(); }, 4500, 10);
  EXPECT_EQ(SecondsFault(AnalyseSeconds(samples), 4, 150 + m_session->FrameDelayMs()), "");
}

TEST_P(SessionLostTest, EndsWithTheCodeThatSaysWhatHappened) {
  auto [kind, killedAfterMs] = GetParam();
  if (killedAfterMs == kOnceShown) {
    if (!Open(kind, {})) return;
    Process& saver = Start({"/s"}, Env(false));
    ASSERT_TRUE(ShowsTheTime());
    m_session->Kill();
    EXPECT_EQ(saver.Wait(2000), 1);
    ExpectSaid();
    return;
  }
  // The start is over in a moment: a few rounds at each delay.
  for (int round = 0; round < 3; ++round) {
    if (!Open(kind, {Can::KillEarly})) return;
    Process& saver = Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(killedAfterMs));
    m_session->Kill();
    std::optional<int> code = saver.Wait(10000);
    ASSERT_TRUE(code.has_value()) << "killed " << killedAfterMs << " ms after the start: it runs";
    EXPECT_EQ(*code, NeverConnected(saver.Stderr()) ? 0 : 1)
        << "killed " << killedAfterMs << " ms after the start; " << saver.Stderr();
    m_saver.reset();
    m_session.reset();
  }
}

TEST_P(SessionSilentTest, EndsAtTheDeadlineAsWithoutADisplay) {
  auto [kind, trace] = GetParam();
  if (!Open(kind, {Can::Freeze})) return;
  m_session->Freeze(true);
  Process& saver = Start({"/s"}, Env(trace));
  // The deadline is 5 s; a generous margin for a loaded machine.
  std::optional<int> code = saver.Wait(8000);
  m_session->Freeze(false);
  EXPECT_EQ(code, 0);
  if (trace)
    EXPECT_NE(saver.Stderr().find("did not answer"), std::string::npos) << saver.Stderr();
  else
    ExpectSaid();
}

TEST_P(SessionFallbackTest, TheClockRunsOnX11) {
  auto [kind, broken] = GetParam();
  if (!Open(kind, {Can::RunOnX11, Can::Key})) return;
  TempDir run;
  std::optional<FakeCompositor> fake;
  if (broken.fake) fake.emplace(run.Path(), *broken.fake);
  std::vector<std::string> env = Env(false);
  env.insert(env.end(),
             {"XDG_RUNTIME_DIR=" + run.Path(),
              std::string("WAYLAND_DISPLAY=") + (fake ? "wayland-fake" : "wayland-gone")});
  Process& saver = Start({"/s"}, env);
  ASSERT_TRUE(ShowsTheTime());
  ASSERT_TRUE(m_session->Give(SessionInput::Key));
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  ExpectSaid();
  if (fake) {
    EXPECT_TRUE(fake->CaughtResetOnConnect())
        << "SIGUSR1 was not caught yet when the program connected";
  }
}

// Every kind with every input, command line and frozen clock.
INSTANTIATE_TEST_SUITE_P(Sessions, SessionInputTest,
                         ::testing::Combine(::testing::ValuesIn(SessionNames()),
                                            ::testing::ValuesIn(EverySessionInput())),
                         SessionInputName);
INSTANTIATE_TEST_SUITE_P(Sessions, SessionFirstMotionTest, ::testing::ValuesIn(SessionNames()),
                         SessionName);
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
// A monitor plugged in, the primary one unplugged, another made primary;
// and, with nobody at the keyboard, changes that move the pointer or the
// windows under it: it leaves a monitor that shrank, the clock and black
// windows move under it, the primary goes right of and below another (a
// place left of or above its corner is on a monitor as much as any).
std::vector<MonitorChange> MonitorChanges() {
  // (Built a layout at a time: GCC 12 and 14 warn falsely of one table of
  // nested lists.)
  std::vector<MonitorChange> rows;
  auto row = [&](const char* name, const Layout& from, SessionInput end) -> MonitorChange& {
    rows.push_back(MonitorChange{name, from, {}, end});
    return rows.back();
  };
  const Monitor first = {"FIRST", 0, 0, 800, 600, true};
  const Monitor side = {"SIDE", 800, 0, 640, 480, false};
  const Layout two = {"Two", {first, side}};
  MonitorChange& comes = row("AMonitorComes", {"One", {first}}, SessionInput::Key);
  comes.changes.push_back(two);
  comes.changes.push_back({"Three", {first, side, {"BELOW", 0, 600, 320, 240, false}}});
  row("ThePrimaryGoes", two, SessionInput::Key)
      .changes.push_back({"SideAlone", {{"SIDE", 0, 0, 640, 480, true}}});
  row("AnotherIsMadePrimary", two, SessionInput::Key)
      .changes.push_back(
          {"SidePrimary", {{"SIDE", 800, 0, 640, 480, true}, {"FIRST", 0, 0, 800, 600, false}}});
  MonitorChange& resting =
      row("UnderARestingPointer",
          {"Two", {{"FIRST", 0, 0, 1024, 768, true}, {"SIDE", 1024, 0, 800, 600, false}}},
          SessionInput::Motion);
  resting.changes.push_back({"ThreeSmaller",
                             {{"FIRST", 0, 0, 800, 600, true},
                              {"SIDE", 800, 0, 320, 240, false},
                              {"THIRD", 1120, 0, 640, 480, false}}});
  resting.changes.push_back(
      {"FirstUnderThePointer",
       {{"FIRST", 0, 0, 1280, 720, true}, {"SIDE", 1312, 75, 1024, 768, false}}});
  resting.changes.push_back({"ThirdPrimary",
                             {{"THIRD", 1824, 0, 1280, 720, true},
                              {"FIRST", 0, 0, 800, 600, false},
                              {"SIDE", 800, 0, 1024, 768, false}}});
  resting.changes.push_back(
      {"PrimaryRight", {{"FIRST", 800, 0, 1024, 768, true}, {"SIDE", 0, 0, 800, 600, false}}});
  resting.changes.push_back(
      {"PrimaryBelow", {{"FIRST", 0, 300, 1024, 468, true}, {"SIDE", 0, 0, 1224, 300, false}}});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionMonitorsTest,
    ::testing::Combine(::testing::ValuesIn(SessionNames()), ::testing::ValuesIn(MonitorChanges())),
    [](const ::testing::TestParamInfo<std::tuple<std::string, MonitorChange>>& p) {
      return std::get<0>(p.param) + std::get<1>(p.param).name;
    });
INSTANTIATE_TEST_SUITE_P(Sessions, SessionLockTest, ::testing::ValuesIn(SessionNames()),
                         SessionName);
INSTANTIATE_TEST_SUITE_P(Sessions, SessionIdleTest, ::testing::ValuesIn(SessionNames()),
                         SessionName);
INSTANTIATE_TEST_SUITE_P(Sessions, SessionSignalTest,
                         ::testing::Combine(::testing::ValuesIn(SessionNames()),
                                            ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, int, bool>>& p) {
                           return std::get<0>(p.param) + sigabbrev_np(std::get<1>(p.param)) +
                                  (std::get<2>(p.param) ? "InAHostsWindow" : "");
                         });
INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionFallbackTest,
    ::testing::Combine(::testing::ValuesIn(SessionNames()),
                       ::testing::Values(BrokenWayland{"Gone", std::nullopt},
                                         BrokenWayland{"Closes", Fake::Closes},
                                         BrokenWayland{"Garbage", Fake::Garbage},
                                         BrokenWayland{"ProtocolError", Fake::ProtocolError})),
    [](const ::testing::TestParamInfo<std::tuple<std::string, BrokenWayland>>& p) {
      return std::get<0>(p.param) + std::get<1>(p.param).name;
    });
INSTANTIATE_TEST_SUITE_P(Sessions, SessionSecondsTest, ::testing::ValuesIn(SessionNames()),
                         SessionName);
// Killed once the time shows, and at moments of the start: connecting,
// setting up OpenGL, showing.
INSTANTIATE_TEST_SUITE_P(Sessions, SessionLostTest,
                         ::testing::Combine(::testing::ValuesIn(SessionNames()),
                                            ::testing::Values(kOnceShown, 5, 10, 20, 40, 80, 120)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, int>>& p) {
                           int ms = std::get<1>(p.param);
                           return std::get<0>(p.param) +
                                  (ms == kOnceShown ? "OnceShown" : std::to_string(ms) + "ms");
                         });
INSTANTIATE_TEST_SUITE_P(Sessions, SessionSilentTest,
                         ::testing::Combine(::testing::ValuesIn(SessionNames()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, bool>>& p) {
                           return std::get<0>(p.param) +
                                  (std::get<1>(p.param) ? "Traced" : "Silent");
                         });
