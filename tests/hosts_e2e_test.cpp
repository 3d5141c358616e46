// The Linux program as the X11 saver hosts run it: inside a window given by
// --window-id or $XSCREENSAVER_WINDOW, following that window's size, ended
// by the hosts' signals; and under the real xscreensaver daemon.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "harness.h"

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

class SignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalTest, EndsTheSaverAtOnceAndQuietly) {
  Xvfb x(640, 480);
  Window host = MakeHost(x.Dpy(), 320, 240);
  Process saver({SaverPath(), "-window-id", std::to_string(host)}, SaverEnv(x));
  ASSERT_NE(WaitForChild(x.Dpy(), host), 0u);
  auto sent = std::chrono::steady_clock::now();
  kill(saver.Pid(), GetParam());
  std::optional<int> code = saver.Wait(1000);
  auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_EQ(code, std::optional<int>(-GetParam()));
  EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 100);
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

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(sigabbrev_np(p.param));
                         });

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

// ---- the real xscreensaver daemon --------------------------------------

// xscreensaver will not run savers as root: as root, the daemon runs as an
// unprivileged account made for the tests.
const char kUser[] = "vesmortest";

bool EnsureUser() {
  if (getuid() != 0 || getpwnam(kUser)) return true;
  std::string cmd = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                    kUser + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0 && getpwnam(kUser);
}

std::vector<std::string> AsUser(std::vector<std::string> argv) {
  if (getuid() != 0) return argv;
  // -p: keep the environment given (runuser would set HOME from passwd).
  argv.insert(argv.begin(), {"/usr/sbin/runuser", "-p", "-u", kUser, "--"});
  return argv;
}

// The pids whose program is the given file.
std::vector<pid_t> Running(const std::string& exe) {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (struct dirent* e = readdir(proc)) {
    pid_t pid = (pid_t)atoi(e->d_name);
    if (pid <= 0) continue;
    char target[4096];
    ssize_t n =
        readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, (size_t)n) == exe) pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

TEST(Xscreensaver, ShowsTheClockInItsWindowAndStopsItWhenDeactivated) {
  ASSERT_EQ(access("/usr/bin/xscreensaver", X_OK), 0) << "xscreensaver is not installed";
  ASSERT_TRUE(EnsureUser());
  // A home and a hack folder the daemon's account can read.
  char dir[] = "/tmp/vesmor-xss-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string home = dir, bin = home + "/bin", exe = bin + "/vesmor";
  mkdir(bin.c_str(), 0755);
  ASSERT_EQ(system(("cp " + SaverPath() + " " + exe).c_str()), 0);
  std::ofstream(home + "/.xscreensaver") << "mode: one\n"
                                            "selected: 0\n"
                                            "lock: False\n"
                                            "fade: False\n"
                                            "unfade: False\n"
                                            "splash: False\n"
                                            "timeout: 1:00:00\n"
                                            "programs: GL: vesmor --root \\n\n";
  chmod(dir, 0755);
  if (getuid() == 0) {
    struct passwd* pw = getpwnam(kUser);
    ASSERT_EQ(chown(dir, pw->pw_uid, pw->pw_gid), 0);
    ASSERT_EQ(chown((home + "/.xscreensaver").c_str(), pw->pw_uid, pw->pw_gid), 0);
  }

  Xvfb x(640, 480);
  std::vector<std::string> env = {"DISPLAY=" + x.Name(), "HOME=" + home, "TZ=UTC",
                                  "PATH=" + bin + ":/usr/bin:/bin", "USER=" + std::string(kUser)};
  Process daemon(AsUser({"/usr/bin/xscreensaver", "-no-splash", "-verbose"}), env);
  auto command = [&](const char* verb) {
    Process c(AsUser({"/usr/bin/xscreensaver-command", verb}), env);
    return c.Wait(10000);
  };
  ASSERT_TRUE(WaitFor([&] { return command("-version") == std::optional<int>(0); }, 15000))
      << daemon.Stderr();
  ASSERT_EQ(command("-activate"), std::optional<int>(0));

  // The time, read off the whole screen: xscreensaver's window covers it and
  // the clock fills that window.
  std::string shown;
  bool clock = WaitFor(
      [&] {
        shown = DecodeFace(Capture(x.Dpy(), DefaultRootWindow(x.Dpy()))).digits;
        return shown == DigitsNow() || shown == DigitsNow(-1);
      },
      15000);
  EXPECT_TRUE(clock) << "shows " << shown << "; " << daemon.Stderr();
  EXPECT_FALSE(Running(exe).empty());

  ASSERT_EQ(command("-deactivate"), std::optional<int>(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(Running(exe).empty()) << "vesmor still runs 1 s after -deactivate";

  command("-exit");
  daemon.Wait(5000);
  std::filesystem::remove_all(home);
}

}  // namespace
