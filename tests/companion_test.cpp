// The companion that starts the saver on idle: in a GNOME session, on a
// headless mutter of the test's own, whose idle monitor it watches, with a
// stand-in for gnome-shell's lock service (gnomelock.py) where a test
// locks the session, and on a headless gnome-shell; elsewhere on a headless
// sway, whose idle protocol it uses.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "clocks.h"
#include "image.h"
#include "mutter.h"
#include "process.h"
#include "sway.h"

using namespace harness;

namespace {

// The savers the process started, still running.
std::vector<pid_t> SaversOf(pid_t parent) {
  std::vector<pid_t> children;
  for (pid_t pid : Running(SaverPath())) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The parent follows the name, which ends with the last ')'.
    size_t end = line.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream rest(line.substr(end + 2));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent) children.push_back(pid);
  }
  return children;
}

std::vector<std::string> Companion(const std::string& timeout) {
  return {VESMOR_IDLE, "--timeout", timeout, "--saver", SaverPath()};
}

// Keys until the saver ends, one a second (a key typed while the saver's
// window is still coming reaches nothing): true when it ended by then.
bool KeysEnd(const Mutter& mutter, pid_t companion) {
  for (int i = 0; i < 5; ++i) {
    if (!mutter.Key(KEY_A)) return false;
    if (WaitFor([&] { return SaversOf(companion).empty(); }, 1000)) return true;
  }
  return false;
}

// Waits for gnome-shell's screen to show the time, whole.
bool ShowsTheTime(const Mutter& shell, std::string* shown) {
  return harness::ShowsTheTime([&] { return shell.Shot(); }, 800, 600, shown, 10000);
}

// After the idle time, the saver; a key ends it, and the next idle time
// brings it again, not sooner.
TEST(Companion, StartsTheSaverAfterTheIdleTimeAndAKeyEndsIt) {
  Mutter mutter(800, 600);
  Process companion(Companion("2"), mutter.Env());
  ASSERT_TRUE(WaitFor([&] { return !SaversOf(companion.Pid()).empty(); }, 8000))
      << companion.Stderr();
  ASSERT_TRUE(KeysEnd(mutter, companion.Pid())) << "keys did not end the saver";
  auto key = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(key + std::chrono::milliseconds(1500));
  EXPECT_TRUE(SaversOf(companion.Pid()).empty()) << "started again before the idle time";
  EXPECT_TRUE(WaitFor([&] { return !SaversOf(companion.Pid()).empty(); }, 6000))
      << "not started again after the idle time";
  EXPECT_TRUE(KeysEnd(mutter, companion.Pid()));
  EXPECT_TRUE(companion.Running());
  EXPECT_EQ(Troubles(companion.Stderr()), "");
}

// While the session is locked, idle starts nothing; unlocked, the next
// idle time does: gnome-shell's own lock, and the stand-in for it beside
// mutter alone.
class CompanionLockedTest : public ::testing::TestWithParam<bool> {};

TEST_P(CompanionLockedTest, StartsNothingWhileTheSessionIsLocked) {
  bool shell = GetParam();
  if (std::string why = Mutter::ShellLockUnavailable(); shell && !why.empty()) GTEST_SKIP() << why;
  Mutter mutter(800, 600, shell);
  std::optional<Process> standIn;
  if (!shell) {
    standIn.emplace(std::vector<std::string>{"/usr/bin/python3", VESMOR_GNOMELOCK}, mutter.Env());
    ASSERT_TRUE(
        WaitFor([&] { return standIn->Stderr().find("ready") != std::string::npos; }, 10000))
        << standIn->Stderr();
  } else {
    ASSERT_TRUE(mutter.Lock(true));
  }
  ASSERT_TRUE(WaitFor([&] { return mutter.Locked(); }, 5000));
  Process companion(Companion("1"), mutter.Env());
  ASSERT_TRUE(mutter.Key(KEY_A));
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_TRUE(SaversOf(companion.Pid()).empty()) << "started while locked";
  ASSERT_TRUE(mutter.Lock(false));
  ASSERT_TRUE(WaitFor([&] { return !mutter.Locked(); }, 5000));
  ASSERT_TRUE(mutter.Key(KEY_A));  // unlocking is the user's doing
  EXPECT_TRUE(WaitFor([&] { return !SaversOf(companion.Pid()).empty(); }, 6000))
      << companion.Stderr();
  EXPECT_EQ(Troubles(companion.Stderr()), "");
}

INSTANTIATE_TEST_SUITE_P(Locks, CompanionLockedTest, ::testing::Values(false, true),
                         [](const auto& row) {
                           return std::string(row.param ? "GnomeShellsOwn" : "StandInBesideMutter");
                         });

// gnome-shell's own lock coming over the saver the companion started: the
// lock wins (the saver ends, and the lock is all that shows), and once
// unlocked the desktop shows, no clock.
TEST(Companion, OnGnomeShellTheLockEndsTheSaverAndNothingShowsAfterTheUnlock) {
  if (std::string why = Mutter::ShellLockUnavailable(); !why.empty()) GTEST_SKIP() << why;
  Mutter shell(800, 600, true);
  Process companion(Companion("2"), shell.Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTime(shell, &shown)) << "the screen shows " << shown;
  ASSERT_TRUE(shell.Lock(true));
  EXPECT_TRUE(WaitFor([&] { return SaversOf(companion.Pid()).empty(); }, 1500))
      << "the saver stays under the lock";
  EXPECT_TRUE(WaitFor([&] { return shell.Locked(); }, 5000));
  ASSERT_TRUE(shell.Lock(false));
  ASSERT_TRUE(WaitFor([&] { return !shell.Locked(); }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(SaversOf(companion.Pid()).empty()) << "a saver after the unlock";
  Image after = shell.Shot();
  EXPECT_FALSE(ShowsRecentTime(DecodeFace(after).digits)) << Describe(after);
  EXPECT_EQ(Troubles(companion.Stderr()), "");
}

// gnome-shell with its overview open, as it is right after login: the
// saver shows full screen, not as the overview's thumbnail of a window, and
// a key ends it rather than going into the overview's search.
TEST(Companion, OnGnomeShellWithTheOverviewOpenTheSaverShowsAndAKeyEndsIt) {
  if (std::string why = Mutter::ShellUnavailable(); !why.empty()) GTEST_SKIP() << why;
  Mutter shell(800, 600, true);
  ASSERT_TRUE(WaitFor([&] { return shell.OverviewActive(); }, 20000))
      << "gnome-shell did not open its overview at login";
  Process companion(Companion("2"), shell.Env());
  ASSERT_TRUE(WaitFor([&] { return !SaversOf(companion.Pid()).empty(); }, 8000))
      << companion.Stderr();
  std::string shown;
  EXPECT_TRUE(ShowsTheTime(shell, &shown)) << "the screen shows " << shown;
  EXPECT_TRUE(KeysEnd(shell, companion.Pid())) << "keys did not end the saver";
  EXPECT_EQ(Troubles(companion.Stderr()), "");
}

// Where the compositor offers an idle protocol (sway 1.7: KDE's) and there
// is no GNOME, the companion is the idle daemon: the clock after the idle
// time, a key ends it, and it comes again.
TEST(Companion, ElsewhereTheCompositorsIdleProtocolServes) {
  Sway sway(800, 600);
  Process companion(Companion("1"), sway.Env());  // no session bus there
  std::string shown;
  ASSERT_TRUE(WaitFor(
      [&] {
        shown = DecodeFace(sway.Shot("HEADLESS-1")).digits;
        return !SaversOf(companion.Pid()).empty() && ShowsRecentTime(shown);
      },
      15000))
      << shown << companion.Stderr();
  ASSERT_TRUE(sway.Key());
  EXPECT_TRUE(WaitFor([&] { return SaversOf(companion.Pid()).empty(); }, kInputEndsItMs));
  EXPECT_TRUE(WaitFor([&] { return !SaversOf(companion.Pid()).empty(); }, 6000))
      << "not started again after the idle time";
  for (pid_t pid : SaversOf(companion.Pid())) kill(pid, SIGTERM);
  EXPECT_EQ(Troubles(companion.Stderr()), "");
}

// mutter killed and started again (a crash, the session restarting it):
// the companion watches the new one's idle time and starts the saver after
// it.
TEST(Companion, WatchesAgainAfterMutterRestarts) {
  Mutter mutter(800, 600);
  Process companion(Companion("2"), mutter.Env());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // watching
  mutter.Restart(800, 600);
  EXPECT_TRUE(WaitFor([&] { return !SaversOf(companion.Pid()).empty(); }, 8000))
      << "no saver after the restart; " << companion.Stderr();
  EXPECT_TRUE(KeysEnd(mutter, companion.Pid()));
  EXPECT_TRUE(companion.Running());
}

// Given by name, the saver is found in PATH as a shell finds a command;
// SIGTERM, SIGINT or SIGHUP then end the companion with 0, and the saver it
// started with it, as nobody would end that one any more.
class CompanionSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(CompanionSignalTest, EndsItAndItsSaver) {
  Sway sway(800, 600);
  std::vector<std::string> env = sway.Env();
  std::string folder = SaverPath().substr(0, SaverPath().rfind('/'));
  for (std::string& var : env)
    if (var.rfind("PATH=", 0) == 0) var = "PATH=/nonexistent:" + folder + ":/usr/bin:/bin";
  std::string name = SaverPath().substr(folder.size() + 1);
  Process companion({VESMOR_IDLE, "--timeout", "1", "--saver", name}, env);
  std::vector<pid_t> savers;
  ASSERT_TRUE(WaitFor([&] { return !(savers = SaversOf(companion.Pid())).empty(); }, 8000))
      << companion.Stderr();
  kill(companion.Pid(), GetParam());
  EXPECT_EQ(companion.Wait(3000), 0);
  EXPECT_NE(kill(savers[0], 0), 0) << "its saver runs on";
  EXPECT_EQ(Troubles(companion.Stderr()), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, CompanionSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string("SIG") + sigabbrev_np(p.param);
                         });

// Command lines it cannot take end it with 2, a session with neither a bus
// nor a compositor to watch with 1, each with a line on stderr.
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  int code;
};

std::ostream& operator<<(std::ostream& os, const BadCase& c) { return os << c.name; }

class CompanionBadTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(CompanionBadTest, EndsWithTheCodeAndSaysWhy) {
  std::vector<std::string> env = BaseEnv();
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus");
  std::vector<std::string> argv = {VESMOR_IDLE};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  Process companion(argv, env);
  EXPECT_EQ(companion.Wait(5000), GetParam().code);
  // Naming the program; a command line's fault in one line.
  std::string said = companion.Stderr();
  EXPECT_NE(said.find("vesmor-idle"), std::string::npos) << said;
  if (GetParam().code == 2) {
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompanionBadTest,
                         ::testing::Values(BadCase{"NoTimeout", {"--timeout"}, 2},
                                           BadCase{"ZeroTimeout", {"--timeout", "0"}, 2},
                                           BadCase{"WordTimeout", {"--timeout", "5s"}, 2},
                                           BadCase{"SpaceBefore", {"--timeout", " 5"}, 2},
                                           BadCase{"SpaceAfter", {"--timeout", "5 "}, 2},
                                           BadCase{"Signed", {"--timeout", "+5"}, 2},
                                           BadCase{"TooLong", {"--timeout", "2147484"}, 2},
                                           BadCase{"UnknownOption", {"--now"}, 2},
                                           BadCase{"NothingToWatch", {}, 1}),
                         [](const ::testing::TestParamInfo<BadCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
