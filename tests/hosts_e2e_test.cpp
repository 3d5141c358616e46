// The Linux program as the X11 saver hosts run it: inside a window given by
// --window-id or $XSCREENSAVER_WINDOW, following that window's size, ended
// by the hosts' signals; and under the real xscreensaver daemon.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "clocks.h"
#include "image.h"
#include "process.h"
#include "xserver.h"

namespace {

using namespace harness;

std::string Hex(Window w) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%lx", w);
  return buf;
}

Window MakeHost(Display* dpy, int width, int height) {
  Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, (unsigned)width,
                                    (unsigned)height, 0, 0, 0);
  XMapWindow(dpy, host);
  XSync(dpy, False);
  return host;
}

// The one child of ours in the host, once it shows a frame.
Window WaitForChild(Display* dpy, Window host) {
  std::vector<Window> kids;
  if (!WaitFor([&] { return !(kids = Children(dpy, host)).empty(); }, 5000)) return 0;
  return WaitForFrame(dpy, kids[0], 5000) ? kids[0] : 0;
}

TEST(Hosts, WindowIdPreviewLivesWithItsWindow) {
  Xvfb x(640, 480);
  Window host = MakeHost(x.Dpy(), 400, 300);
  Process saver({SaverPath(), "--root", "--window-id", Hex(host)},
                SaverEnv(x, "2026-12-15 21:43:05"));
  Window child = WaitForChild(x.Dpy(), host);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(DecodeFace(Capture(x.Dpy(), child)).digits, "214305");
  // A settings program takes a preview that dies within 2 s as unsupported.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_TRUE(saver.Running());
  XDestroyWindow(x.Dpy(), host);
  XFlush(x.Dpy());
  EXPECT_EQ(saver.Wait(3000), std::optional<int>(0));
  EXPECT_EQ(saver.Stderr(), "");
}

// xsecurelock's reset signal: a fresh frame at once, and it runs on.
TEST(Hosts, ResetSignalDrawsAFreshFrameAndKeepsRunning) {
  Xvfb x(640, 480);
  Window host = MakeHost(x.Dpy(), 320, 240);
  Process saver({SaverPath(), "-window-id", std::to_string(host)}, SaverEnv(x));
  Window child = WaitForChild(x.Dpy(), host);
  ASSERT_NE(child, 0u);
  for (int i = 0; i < 3; ++i) {
    // Well inside a second, so that no timer frame comes meanwhile.
    SleepUntilFraction(200);
    std::optional<uint32_t> before = SingleColour(Capture(x.Dpy(), child));
    ASSERT_TRUE(before.has_value());
    kill(saver.Pid(), SIGUSR1);
    EXPECT_TRUE(WaitFor(
        [&] {
          std::optional<uint32_t> now = SingleColour(Capture(x.Dpy(), child));
          return now && *now != *before;
        },
        500))
        << "no fresh frame";
    EXPECT_TRUE(saver.Running());
  }
  EXPECT_EQ(DecodeFace(Capture(x.Dpy(), child)).digits.size(), 6u);
  kill(saver.Pid(), SIGTERM);
  EXPECT_EQ(saver.Wait(3000), std::optional<int>(-SIGTERM));
  EXPECT_EQ(saver.Stderr(), "");
}

// A host's reset signal 4 or 8 ms after the start, while the program still
// loads the window systems' and OpenGL's libraries: it is held, and the
// program runs on, as often as a program linked with the C runtime alone
// that takes the signal first of all does (that yardstick, started beside
// it on the same machine, counts how often the signal came before even its
// first statement).
class ResetAtStartTest : public ::testing::TestWithParam<int> {};

TEST_P(ResetAtStartTest, HeldWhileTheProgramLoads) {
  const auto delay = std::chrono::milliseconds(GetParam());
  Xvfb x(320, 240);
  Window host = MakeHost(x.Dpy(), 320, 240);
  int killed = 0, yardstickKilled = 0;
  for (int i = 0; i < 15; ++i) {
    {
      Process yardstick({VESMOR_RESETREF}, BaseEnv());
      std::this_thread::sleep_until(std::chrono::steady_clock::now() + delay);
      kill(yardstick.Pid(), SIGUSR1);
      std::optional<int> end = yardstick.Wait(3000);
      ASSERT_TRUE(end.has_value()) << "the yardstick did not end";
      if (*end == -SIGUSR1) ++yardstickKilled;
    }
    Process saver({SaverPath(), "-window-id", std::to_string(host)}, SaverEnv(x));
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + delay);
    kill(saver.Pid(), SIGUSR1);
    std::optional<int> end = saver.Wait(300);
    if (end == std::optional<int>(-SIGUSR1)) {
      ++killed;
      continue;
    }
    ASSERT_FALSE(end.has_value()) << "start " << i << ": ended with " << *end << "; "
                                  << saver.Stderr();
    kill(saver.Pid(), SIGTERM);
    ASSERT_EQ(saver.Wait(3000), std::optional<int>(-SIGTERM)) << "start " << i;
    EXPECT_EQ(saver.Stderr(), "") << "start " << i;
  }
  printf("reset at %d ms: the program killed %d of 15, the yardstick %d of 15\n", GetParam(),
         killed, yardstickKilled);
  // Both count chance (how soon each got a processor); a program that
  // loads its libraries unguarded is killed at nearly every start.
  EXPECT_LE(killed, yardstickKilled + 6) << "the signal killed the program " << killed
                                         << " times of 15, the yardstick " << yardstickKilled;
}

INSTANTIATE_TEST_SUITE_P(Delays, ResetAtStartTest, ::testing::Values(4, 8),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::to_string(p.param) + "ms";
                         });

// A host may reset its saver as soon as it has started it. Once the
// program takes the reset signal, whatever it is doing then (choosing its
// window system, connecting, setting up OpenGL, making its window) the
// signal never ends or stops it: a hundred starts, each sent the signal at
// a random moment of its first 50 ms.
TEST(Hosts, ResetSignalInTheFirstMomentsNeverEndsIt) {
  Xvfb x(320, 240);
  Window host = MakeHost(x.Dpy(), 320, 240);
  std::mt19937 random(1217);
  for (int i = 0; i < 100; ++i) {
    Process saver({SaverPath(), "-window-id", std::to_string(host)}, SaverEnv(x));
    auto started = std::chrono::steady_clock::now();
    while (!Catches(saver.Pid(), SIGUSR1) && saver.Running() &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_TRUE(Catches(saver.Pid(), SIGUSR1)) << "start " << i << ": the signal is not caught";
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 50000));
    kill(saver.Pid(), SIGUSR1);
    ASSERT_TRUE(WaitFor([&] { return !Children(x.Dpy(), host).empty(); }, 5000))
        << "start " << i << ": no window; " << saver.Stderr();
    ASSERT_TRUE(saver.Running()) << "start " << i << ": ended; " << saver.Stderr();
    kill(saver.Pid(), SIGTERM);
    ASSERT_EQ(saver.Wait(3000), std::optional<int>(-SIGTERM)) << "start " << i;
    EXPECT_EQ(saver.Stderr(), "") << "start " << i;
    WaitFor([&] { return Children(x.Dpy(), host).empty(); }, 3000);
  }
}

TEST(Hosts, NoArgumentDrawsInTheWindowFromTheEnvironment) {
  Xvfb x(640, 480);
  Window host = MakeHost(x.Dpy(), 500, 375);
  std::vector<std::string> env = SaverEnv(x, "2026-12-15 06:07:08");
  env.push_back("XSCREENSAVER_WINDOW=" + Hex(host));
  Process saver({SaverPath()}, env);
  Window child = WaitForChild(x.Dpy(), host);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(DecodeFace(Capture(x.Dpy(), child)).digits, "060708");
  // No second window of ours fighting the host's.
  EXPECT_EQ(TopLevels(x.Dpy()), std::vector<Window>{host});
  XDestroyWindow(x.Dpy(), host);
  XFlush(x.Dpy());
  EXPECT_EQ(saver.Wait(3000), std::optional<int>(0));
  EXPECT_EQ(saver.Stderr(), "");
}

TEST(Hosts, ClockFollowsTheHostWindowsSize) {
  Xvfb x(800, 600);
  Display* dpy = x.Dpy();
  Window host = MakeHost(dpy, 400, 300);
  Process saver({SaverPath(), "--window-id", Hex(host)}, SaverEnv(x, "2026-12-15 10:20:30"));
  Window child = WaitForChild(dpy, host);
  ASSERT_NE(child, 0u);
  for (auto [w, h] : {std::pair{640, 480}, std::pair{320, 240}, std::pair{600, 300}}) {
    XResizeWindow(dpy, host, (unsigned)w, (unsigned)h);
    XSync(dpy, False);
    // The child takes the host's size and the clock is drawn centred in it,
    // at the scale of the new size (the decoder assumes exactly that view).
    ASSERT_TRUE(WaitFor(
        [&] {
          int cw, ch;
          return WindowSize(dpy, child, &cw, &ch) && cw == w && ch == h &&
                 DecodeFace(Capture(dpy, child)).digits == "102030";
        },
        3000))
        << w << "x" << h << ": shows " << DecodeFace(Capture(dpy, child)).digits;
  }
  EXPECT_EQ(saver.Stderr(), "");
}

// ---- the real saver hosts -----------------------------------------------

// The hosts will not run savers as root: as root, they run as nobody, with
// a home of the test's own that holds the program as "vesmor" (the
// launcher, and beside it the program it loads). Nothing is left behind:
// no account is made, and the home goes with the test.

class HostHome {
 public:
  HostHome() : m_bin(m_dir.Path() + "/bin"), m_exe(m_bin + "/vesmor") {
    mkdir(m_bin.c_str(), 0755);
    std::filesystem::copy_file(SaverPath(), m_exe);
    std::string built = SaverPath().substr(0, SaverPath().rfind('/'));
    std::filesystem::copy_file(built + "/libvesmor.so", m_bin + "/libvesmor.so");
    chmod(m_exe.c_str(), 0755);
    chmod(m_dir.Path().c_str(), 0755);
  }
  const std::string& Path() const { return m_dir.Path(); }
  const std::string& Bin() const { return m_bin; }
  const std::string& Exe() const { return m_exe; }
  // Hands the home to the account the hosts run as.
  void GiveAway() const { GiveToNobody(Path()); }

 private:
  OrphanReaper m_reaper;  // what the hosts leave orphaned ends with the test
  TempDir m_dir;
  std::string m_bin, m_exe;
};

// The time read off the whole screen: the host's window covers it and the
// clock fills that window.
bool ScreenShowsTheTime(Display* dpy, std::string* shown) {
  return ShowsTheTime([&] { return Capture(dpy, DefaultRootWindow(dpy)); }, 0, 0, shown);
}

TEST(Xscreensaver, ShowsTheClockInItsWindowAndStopsItWhenDeactivated) {
  ASSERT_EQ(Missing("/usr/bin/xscreensaver", "xscreensaver"), "");
  HostHome home;
  std::ofstream(home.Path() + "/.xscreensaver") << "mode: one\n"
                                                   "selected: 0\n"
                                                   "lock: False\n"
                                                   "fade: False\n"
                                                   "unfade: False\n"
                                                   "splash: False\n"
                                                   "timeout: 1:00:00\n"
                                                   "programs: GL: vesmor --root \\n\n";
  home.GiveAway();

  Xvfb x(640, 480);
  std::vector<std::string> env = {"DISPLAY=" + x.Name(), "HOME=" + home.Path(), "TZ=UTC",
                                  "PATH=" + home.Bin() + ":/usr/bin:/bin", "USER=nobody"};
  Process daemon(AsNobody({"/usr/bin/xscreensaver", "-no-splash", "-verbose"}), env);
  auto command = [&](const char* verb) {
    Process c(AsNobody({"/usr/bin/xscreensaver-command", verb}), env);
    return c.Wait(10000);
  };
  ASSERT_TRUE(WaitFor([&] { return command("-version") == std::optional<int>(0); }, 15000))
      << daemon.Stderr();
  ASSERT_EQ(command("-activate"), std::optional<int>(0));

  std::string shown;
  EXPECT_TRUE(ScreenShowsTheTime(x.Dpy(), &shown)) << "shows " << shown << "; " << daemon.Stderr();
  EXPECT_FALSE(Running(home.Exe()).empty());

  ASSERT_EQ(command("-deactivate"), std::optional<int>(0));
  EXPECT_TRUE(WaitFor([&] { return Running(home.Exe()).empty(); }, kInputEndsItMs))
      << "vesmor still runs 2 s after -deactivate";
  command("-exit");
  daemon.Wait(5000);
}

// mate-screensaver lists savers from the desktop entries its menu takes,
// and runs only programs in the saver folder it knows; the package's entry
// names /usr/libexec/xscreensaver/vesmor. The daemon runs in a mount
// namespace of its own in which our program stands there, so that nothing
// is installed on the machine.
TEST(MateScreensaver, ListsVesmorShowsTheClockAndStopsIt) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, for the daemon's mount namespace";
  for (const auto& [program, package] :
       {std::pair{"/usr/bin/mate-screensaver", "mate-screensaver"},
        std::pair{"/usr/bin/mate-screensaver-command", "mate-screensaver"},
        std::pair{"/usr/bin/gsettings", "libglib2.0-bin"},
        std::pair{"/usr/bin/dbus-daemon", "dbus-daemon"},
        std::pair{"/usr/bin/unshare", "util-linux"}})
    ASSERT_EQ(Missing(program, package), "");
  HostHome home;
  std::string apps = home.Path() + "/share/applications/screensavers";
  std::filesystem::create_directories(apps);
  // The package's entry, as the install writes it for the prefix /usr.
  {
    std::ifstream in(std::string(VESMOR_SOURCE_DIR) + "/dist/vesmor.desktop.in");
    std::ofstream out(apps + "/vesmor.desktop");
    for (std::string line; std::getline(in, line);) {
      for (size_t at; (at = line.find("@LIBEXEC@")) != std::string::npos;)
        line.replace(at, 9, "/usr/libexec");
      out << line << "\n";
    }
  }
  home.GiveAway();

  Xvfb x(640, 480);
  std::string bus = home.Path() + "/bus";
  std::vector<std::string> env = {"DISPLAY=" + x.Name(),
                                  "HOME=" + home.Path(),
                                  "TZ=UTC",
                                  "PATH=/usr/bin:/bin",
                                  "XDG_CURRENT_DESKTOP=MATE",
                                  "XDG_DATA_DIRS=" + home.Path() + "/share:/usr/share",
                                  "XDG_CONFIG_HOME=" + home.Path() + "/config",
                                  "GSETTINGS_BACKEND=keyfile",
                                  "NO_AT_BRIDGE=1",  // no accessibility bus to start
                                  "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus};
  Process dbus(
      AsNobody({"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus}),
      env);
  ASSERT_TRUE(WaitFor([&] { return access(bus.c_str(), F_OK) == 0; }, 10000));
  auto run = [&](std::vector<std::string> argv) {
    Process p(AsNobody(argv), env);
    return p.Wait(10000);
  };
  for (auto [key, value] :
       {std::pair{"mode", "single"}, std::pair{"themes", "['screensavers-vesmor']"},
        std::pair{"lock-enabled", "false"}})
    ASSERT_EQ(run({"/usr/bin/gsettings", "set", "org.mate.screensaver", key, value}),
              std::optional<int>(0));

  std::string libexec = "/usr/libexec/xscreensaver";
  std::string asNobody;
  for (const std::string& arg : AsNobody({"/usr/bin/mate-screensaver", "--no-daemon"}))
    asNobody += " " + arg;
  std::vector<std::string> daemonArgs = {"/usr/bin/unshare",
                                         "--mount",
                                         "--propagation",
                                         "private",
                                         "--",
                                         "/bin/sh",
                                         "-c",
                                         "mkdir -p " + libexec + " && mount --bind " + home.Bin() +
                                             " " + libexec + " && exec" + asNobody};
  Process daemon(daemonArgs, env);
  auto command = [&](const char* verb) { return run({"/usr/bin/mate-screensaver-command", verb}); };
  ASSERT_TRUE(WaitFor([&] { return command("--query") == std::optional<int>(0); }, 15000))
      << daemon.Stderr();
  ASSERT_EQ(command("--activate"), std::optional<int>(0));

  std::string shown;
  EXPECT_TRUE(ScreenShowsTheTime(x.Dpy(), &shown)) << "shows " << shown << "; " << daemon.Stderr();
  EXPECT_FALSE(Running(home.Exe()).empty()) << "vesmor is not running";

  ASSERT_EQ(command("--deactivate"), std::optional<int>(0));
  EXPECT_TRUE(WaitFor([&] { return Running(home.Exe()).empty(); }, kInputEndsItMs))
      << "vesmor still runs 2 s after --deactivate";
  run({"/usr/bin/mate-screensaver-command", "--exit"});
  daemon.Wait(5000);
}

// xsecurelock runs the saver as "vesmor -root" in its window, named in
// $XSCREENSAVER_WINDOW, and resets it with SIGUSR1 when its password
// prompt closes.
TEST(Xsecurelock, ShowsTheClockBehindTheLockResetsAndStops) {
  ASSERT_EQ(Missing("/usr/bin/xsecurelock", "xsecurelock"), "");
  HostHome home;
  home.GiveAway();
  Xvfb x(640, 480);
  std::vector<std::string> env = {"DISPLAY=" + x.Name(), "HOME=" + home.Path(), "TZ=UTC",
                                  "PATH=/usr/bin:/bin", "XSECURELOCK_SAVER=" + home.Exe()};
  Process lock(AsNobody({"/usr/bin/xsecurelock"}), env);

  std::string shown;
  ASSERT_TRUE(ScreenShowsTheTime(x.Dpy(), &shown)) << "shows " << shown << "; " << lock.Stderr();
  std::vector<pid_t> savers = Running(home.Exe());
  ASSERT_EQ(savers.size(), 1u);

  // The reset: the same process draws a fresh frame at once.
  SleepUntilFraction(200);
  std::optional<uint32_t> before = SingleColour(Capture(x.Dpy(), DefaultRootWindow(x.Dpy())));
  ASSERT_TRUE(before.has_value());
  kill(savers[0], SIGUSR1);
  EXPECT_TRUE(WaitFor(
      [&] {
        std::optional<uint32_t> now = SingleColour(Capture(x.Dpy(), DefaultRootWindow(x.Dpy())));
        return now && *now != *before;
      },
      500))
      << "no fresh frame after the reset";
  EXPECT_EQ(Running(home.Exe()), savers) << "the reset ended it";

  kill(lock.Pid(), SIGTERM);
  EXPECT_TRUE(WaitFor([&] { return Running(home.Exe()).empty(); }, kInputEndsItMs))
      << "vesmor still runs 2 s after xsecurelock ended";
  lock.Wait(5000);
}

}  // namespace
