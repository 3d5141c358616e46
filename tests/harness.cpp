/*
 * Runs X servers, a window manager and the program under test as child processes, reads their
 * windows back as pixels and decodes these into digits, colour and credit line. A server's display
 * name goes into the environment that SaverEnv builds, Process starts a program with it, and
 * Capture makes the Image that the decoding functions judge. Waiting is done by polling against a
 * steady clock, so a stepped wall clock does not disturb the timeouts. The objects own their
 * children and end them in their destructors, so a server should outlive whatever uses its
 * display.
 */
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace harness {

namespace {

// Xlib's default handler ends the process on a protocol error. Windows can vanish between being
// listed and being read, so errors are swallowed here and the calls' own return values tell of the
// failure.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The pointers lead into v's strings, so v must stay alive and unchanged until exec has run. The
// closing null pointer is the end mark that exec needs.
std::vector<char*> CStrings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

const char kBannerText[] = "This ** FREE ** screensaver is designed by *** vesmor.example ***";

// The environment variable takes precedence over the path compiled in, so the same tests can run
// against another build.
std::string SaverPath() {
  const char* p = getenv("VESMOR_SCR");
  return p ? p : VESMOR_SCR;
}

std::string FakeTimeLibrary() { return VESMOR_FAKETIME; }

std::string Missing(const std::string& program, const std::string& package) {
  if (access(program.c_str(), X_OK) == 0) return "";
  return program + " is missing: install the package " + package + " (scripts/setup test does)";
}

std::string NoWindowsBuild(const std::string& scr) {
  if (access(scr.c_str(), R_OK) == 0) return "";
  return "no Windows build (" + scr +
         "): make it with cmake --preset windows && cmake --build --preset windows";
}

// Process's destructor asks this hook whether to print the child's standard error; while it is
// null, nothing is printed.
bool (*g_testFailed)() = nullptr;

// The server picks a free display number itself and writes it to the pipe once it is ready, so
// there is no number to agree on and no start-up delay to guess. Returns false, with the child
// reaped, when no connection comes about.
bool XServer::Start(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) abort();
  m_pid = fork();
  if (m_pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<std::string> args = argv;
    // The options go right after the program's name, so argv must not be empty. The pipe's write
    // end has no close-on-exec flag and therefore reaches the server under the same number.
    args.insert(args.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    auto cargs = CStrings(args);
    execvp(cargs[0], cargs.data());
    _exit(127);
  }
  // With the parent's copy of the write end open, the read below would wait forever for a server
  // that died without writing.
  close(fds[1]);
  char buf[32] = {};
  ssize_t n = 0, got;
  // The number and its newline may come in separate reads, so reading goes on to the newline:
  // "99\n" gives the name ":99". The last byte of buf is kept zero to end the string.
  while (n < (ssize_t)sizeof buf - 1 && (got = read(fds[0], buf + n, sizeof buf - 1 - n)) > 0) {
    n += got;
    if (memchr(buf, '\n', (size_t)n)) break;
  }
  close(fds[0]);
  m_name = ":" + std::string(buf, strcspn(buf, "\n"));
  XSetErrorHandler(IgnoreXError);
  if (n > 0) m_dpy = XOpenDisplay(m_name.c_str());
  if (!m_dpy) Stop();
  return m_dpy != nullptr;
}

// The connection is closed before the server goes, as Xlib treats a lost connection as fatal.
// Resetting both members makes a second call harmless, which Xorg needs: its destructor calls Stop
// and the base class's does so again.
void XServer::Stop() {
  if (m_dpy) XCloseDisplay(m_dpy);
  m_dpy = nullptr;
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  m_pid = -1;
}

// Ends the server without letting it tidy up. The name ":99" yields the number 99, and with it the
// paths of the two files to remove; left in place, they could make that display look taken.
void XServer::Kill() {
  if (m_dpy) XCloseDisplay(m_dpy);
  m_dpy = nullptr;
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    // A killed server leaves its socket and lock file behind.
    std::string number = m_name.substr(m_name.find(':') + 1);
    unlink(("/tmp/.X11-unix/X" + number).c_str());
    unlink(("/tmp/.X" + number + "-lock").c_str());
  }
  m_pid = -1;
}

XServer::~XServer() { Stop(); }

Xvfb::Xvfb(int width, int height, const std::vector<std::string>& extraArgs, int depth) {
  std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  // Without -noreset the server would reset itself, dropping its state, whenever its last client
  // disconnects.
  std::vector<std::string> args = {"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  if (!Start(args)) throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
}

namespace {

// Input devices are not added automatically, so the machine's real ones stay out of the tests. The
// wide sync ranges admit the timings SetOutputs invents, and Virtual is the largest area its
// outputs may cover.
const char kXorgConfig[] = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 4096
  EndSubSection
EndSection
)";

const int kDummyOutputs = 16;

// Runs xrandr on the display; true when it succeeded.
bool Xrandr(const std::string& display, std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/xrandr");
  Process p(args, {"DISPLAY=" + display});
  // A run that takes over 20 seconds has no status, which is unequal to 0 as well; p's destructor
  // then kills it.
  return p.Wait(20000) == std::optional<int>(0);
}

}  // namespace

// Two kinds of failure leave here: XorgUnavailable when this machine cannot run the server, and a
// plain runtime_error when a package is missing.
Xorg::Xorg() {
  const char* driver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
  if (geteuid() != 0) throw XorgUnavailable("Xorg with the dummy driver needs root");
  // Missing packages are a failure, not a reason to skip.
  for (const std::string& missing :
       {Missing("/usr/lib/xorg/Xorg", "xserver-xorg-core"),
        Missing("/usr/bin/xrandr", "x11-xserver-utils"),
        std::string(access(driver, R_OK) == 0 ? ""
                                              : "the dummy driver is missing: install the "
                                                "package xserver-xorg-video-dummy")})
    if (!missing.empty()) throw std::runtime_error(missing);
  char dir[] = "/tmp/vesmor-xorg-XXXXXX";
  if (!mkdtemp(dir)) throw XorgUnavailable("no temporary folder");
  m_dir = dir;
  std::ofstream(m_dir + "/xorg.conf") << kXorgConfig;
  if (!Start({"Xorg", "-config", m_dir + "/xorg.conf", "-logfile", m_dir + "/xorg.log", "-noreset",
              "-nolisten", "tcp"})) {
    // The log has to be read before the folder goes, and the folder has to go here: a constructor
    // that throws gets no destructor call.
    std::ifstream log(m_dir + "/xorg.log");
    std::string line, errors;
    while (std::getline(log, line))
      if (line.find("(EE)") != std::string::npos) errors += "\n  " + line;
    std::string why = "Xorg did not start" + errors;
    std::filesystem::remove_all(m_dir);
    throw XorgUnavailable(why);
  }
}

Xorg::~Xorg() {
  // The server must have ended before its folder is removed, since its log lies there.
  Stop();
  std::filesystem::remove_all(m_dir);
}

// Lays the given outputs out on DUMMY0, DUMMY1 and so on, and switches the rest off. True means
// that the server afterwards reports exactly this list, in this order and with the same primary
// flags; a list longer than kDummyOutputs therefore gives false.
bool Xorg::SetOutputs(const std::vector<Output>& outputs) {
  // The framebuffer must reach the far edge of the furthest output: 800x600 at 0,0 beside 1024x768
  // at 800,0 needs 1824x768. Starting from 1 keeps the size valid for an empty list.
  int width = 1, height = 1;
  for (const Output& o : outputs) {
    width = std::max(width, o.x + o.width);
    height = std::max(height, o.y + o.height);
  }
  // The screen's size in millimetres from a fixed DPI: xrandr otherwise
  // scales the last one, whose rounding reaches 0 after some hundred
  // changes, which the server refuses.
  std::vector<std::string> args = {"--fb", std::to_string(width) + "x" + std::to_string(height),
                                   "--dpi", "96"};
  for (int i = 0; i < kDummyOutputs; ++i) {
    std::string name = "DUMMY" + std::to_string(i);
    args.insert(args.end(), {"--output", name});
    if (i >= (int)outputs.size()) {
      args.push_back("--off");
      continue;
    }
    const Output& o = outputs[(size_t)i];
    // A mode of exactly this size: the dummy driver takes any timing within
    // its monitor's ranges (blanking of a tenth, 60 frames a second).
    std::string mode = std::to_string(o.width) + "x" + std::to_string(o.height) + "_vesmor";
    // For 1024x768 the totals are 1024 + 102 + 8 = 1134 and 768 + 76 + 3 = 847, and the pixel
    // clock is 1134 * 847 * 60 / 1e6 = 57.63 MHz.
    int htotal = o.width + o.width / 10 + 8, vtotal = o.height + o.height / 10 + 3;
    char clock[32];
    snprintf(clock, sizeof clock, "%.2f", htotal * (double)vtotal * 60 / 1e6);
    Xrandr(Name(), {"--newmode", mode, clock, std::to_string(o.width), std::to_string(o.width + 2),
                    std::to_string(o.width + 6), std::to_string(htotal), std::to_string(o.height),
                    std::to_string(o.height + 1), std::to_string(o.height + 2),
                    std::to_string(vtotal)});  // fails harmlessly when it exists
    // The result is ignored because the mode may be attached from an earlier call; a real failure
    // shows when the mode is selected below.
    Xrandr(Name(), {"--addmode", name, mode});
    args.insert(args.end(),
                {"--mode", mode, "--pos", std::to_string(o.x) + "x" + std::to_string(o.y)});
    if (o.primary) args.push_back("--primary");
  }
  // One command carries the whole layout, so sizes, positions and the primary output are requested
  // together.
  if (!Xrandr(Name(), args)) return false;
  // Until some client polls the outputs, the server reports newly lit ones
  // as disconnected to clients that read only its current state.
  if (!Xrandr(Name(), {"-q"})) return false;
  return LitOutputs(Dpy()) == outputs;
}

std::vector<Output> LitOutputs(Display* dpy) {
  std::vector<Output> lit;
  Window root = DefaultRootWindow(dpy);
  // This call returns what the server already knows without probing the outputs, which is why
  // SetOutputs queries them first.
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
  if (!res) return lit;
  RROutput primary = XRRGetOutputPrimary(dpy, root);
  for (int i = 0; i < res->noutput; ++i) {
    XRROutputInfo* out = XRRGetOutputInfo(dpy, res, res->outputs[i]);
    if (out && out->connection == RR_Connected && out->crtc) {
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, out->crtc)) {
        lit.push_back(Output{crtc->x, crtc->y, (int)crtc->width, (int)crtc->height,
                             res->outputs[i] == primary});
        XRRFreeCrtcInfo(crtc);
      }
    }
    if (out) XRRFreeOutputInfo(out);
  }
  XRRFreeScreenResources(res);
  return lit;
}

const Xvfb& ProcessXvfb() {
  // Started at the first call and shared by later ones until the process exits. The first call
  // must come before anything connects to the default display, as it sets DISPLAY.
  static Xvfb x(320, 240);
  // X11 it is, also when the tests run in a Wayland session.
  static bool set = setenv("DISPLAY", x.Name().c_str(), 1) == 0 && unsetenv("WAYLAND_DISPLAY") == 0;
  (void)set;
  return x;
}

// The SigCgt line is a hexadecimal mask with signal n at bit n - 1: SIGTERM, 15, is bit 14, or
// 0x4000. A signal that is ignored or left at its default does not count, and a process that is
// gone gives false.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// Compares device and inode of the file behind /proc/<pid>/exe, so a link or another spelling of
// the path still matches. Entries that are not numbers become 0 and are passed over, as are
// processes whose link may not be read.
std::vector<pid_t> Running(const std::string& exe) {
  std::vector<pid_t> pids;
  struct stat want;
  if (stat(exe.c_str(), &want) != 0) return pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (struct dirent* e = readdir(proc)) {
    pid_t pid = (pid_t)atoi(e->d_name);
    struct stat got;
    if (pid > 0 && stat(("/proc/" + std::string(e->d_name) + "/exe").c_str(), &got) == 0 &&
        got.st_dev == want.st_dev && got.st_ino == want.st_ino)
      pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

// Drops the two kinds of trace line that report the user's presence, the first by its beginning
// and the second as a whole line. An empty result means that nothing else was written.
std::string Troubles(const std::string& trace) {
  std::istringstream lines(trace);
  std::string line, troubles;
  while (std::getline(lines, line))
    if (line.rfind("vesmor: the user's activity: ", 0) != 0 && line != "vesmor: the user is away")
      troubles += line + "\n";
  return troubles;
}

namespace {

// libfaketime keeps its shared clock in two files named after the process
// that loaded it first, and removes them only when that process exits
// normally.
void RemoveFakeTimeFiles(pid_t pid) {
  std::string id = std::to_string(pid);
  unlink(("/dev/shm/faketime_shm_" + id).c_str());
  unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
}

}  // namespace

// Standard error goes to a file because a pipe nobody reads would fill up and block the child. The
// program gets env as its whole environment, and execve does not search PATH, so argv must begin
// with a path.
Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : m_name(argv.empty() ? "" : argv[0]) {
  char path[] = "/tmp/vesmor-stderr-XXXXXX";
  int fd = mkstemp(path);
  m_errPath = path;
  m_pid = fork();
  if (m_pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(fd, 2);
    auto args = CStrings(argv);
    auto envp = CStrings(env);
    execve(args[0], args.data(), envp.data());
    // Leaves without running the exit handlers or flushing the buffers copied from the parent; 127
    // is the shell's code for a command that could not be run.
    _exit(127);
  }
  close(fd);
}

Process::~Process() {
  // A status means that the child was reaped already, and its number may by now belong to another
  // process, so the kill is left out.
  if (!m_status && m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    RemoveFakeTimeFiles(m_pid);
  }
  if (g_testFailed && g_testFailed()) {
    std::string err = Stderr();
    if (!err.empty())
      fprintf(stderr, "--- standard error of %s (pid %d):\n%s---\n", m_name.c_str(), (int)m_pid,
              err.c_str());
  }
  unlink(m_errPath.c_str());
}

// Gives the exit code, or the negated signal number: exit(3) gives 3, death by SIGKILL gives -9.
// No value means still running at the timeout. The result is kept because a child can be reaped
// just once; a timeout of 0 still polls once.
std::optional<int> Process::Wait(int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  while (!m_status) {
    int status;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      RemoveFakeTimeFiles(m_pid);
      break;
    }
    if (NowMs() >= end) break;
    SleepMs(10);
  }
  return m_status;
}

// This is a poll through Wait, so it reaps the child and stores the status if it has just ended.
bool Process::Running() { return !Wait(0); }

std::string Process::Stderr() const {
  std::ifstream in(m_errPath);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TempDir::TempDir() {
  char path[] = "/tmp/vesmor-test-XXXXXX";
  if (!mkdtemp(path)) throw std::runtime_error("no temporary folder");
  m_path = path;
}

TempDir::~TempDir() {
  // The form with an error code is used because an exception must not leave a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

// Puts setpriv in front to drop root's user, group and extra groups. It replaces itself with the
// program, so Process still holds the program's own number. Without root there is nothing to drop
// and argv returns unchanged.
std::vector<std::string> AsNobody(std::vector<std::string> argv) {
  if (getuid() != 0) return argv;
  struct passwd* pw = getpwnam("nobody");
  if (!pw) throw std::runtime_error("no account nobody");
  argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(pw->pw_uid),
                             "--regid=" + std::to_string(pw->pw_gid), "--clear-groups"});
  return argv;
}

// Needed when a program run through AsNobody must write to a folder that root made. lchown changes
// a symbolic link itself, not what it points to. The first failure stops further changes and ends
// in the exception.
void GiveToNobody(const std::string& path) {
  if (getuid() != 0) return;
  struct passwd* pw = getpwnam("nobody");
  bool given = pw && lchown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    given = given && lchown(entry.path().c_str(), pw->pw_uid, pw->pw_gid) == 0;
  if (!given) throw std::runtime_error("cannot hand " + path + " to nobody");
}

// Makes orphaned descendants children of this process instead of init's, which lets the destructor
// find them.
OrphanReaper::OrphanReaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

OrphanReaper::~OrphanReaper() {
  std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
  // Direct children are killed whatever started them, so a Process still running at this point
  // dies too.
  for (pid_t pid; in >> pid;) kill(pid, SIGKILL);
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// m_wm's environment uses m_home's path, so m_home must be declared before m_wm in the class.
WindowManager::WindowManager(const XServer& x)
    : m_wm({"/usr/bin/openbox"},
           {"DISPLAY=" + x.Name(), "HOME=" + m_home.Path(), "PATH=/usr/bin:/bin"}) {
  std::string missing = Missing("/usr/bin/openbox", "openbox");
  if (!missing.empty()) throw std::runtime_error(missing);
  Atom check = XInternAtom(x.Dpy(), "_NET_SUPPORTING_WM_CHECK", False);
  // A window manager that follows the EWMH standard sets this property on the root window. Waiting
  // for it keeps tests from mapping windows before anyone manages them.
  bool managing = WaitFor(
      [&] {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(x.Dpy(), DefaultRootWindow(x.Dpy()), check, 0, 1, False, AnyPropertyType,
                           &type, &format, &n, &after, &data);
        if (data) XFree(data);
        return n == 1;
      },
      10000);
  if (!managing) throw std::runtime_error("the window manager did not start");
}

// A small environment built from scratch, so the tester's own session settings do not reach the
// programs. The sanitizers' options are passed on for builds that use them.
std::vector<std::string> BaseEnv() {
  // Mesa's shader cache would be left behind in HOME.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "MESA_SHADER_CACHE_DISABLE=true"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

namespace {

// Adds to a colon-separated variable of the environment, or sets it.
void Append(std::vector<std::string>& env, const std::string& name, const std::string& value) {
  // The equals sign is part of the search, so a variable whose name merely begins with this one
  // does not match.
  for (std::string& var : env)
    if (var.rfind(name + "=", 0) == 0) {
      var += ":" + value;
      return;
    }
  env.push_back(name + "=" + value);
}

}  // namespace

void Preload(std::vector<std::string>& env, const std::string& library) {
  Append(env, "LD_PRELOAD", library);
  // Under AddressSanitizer its runtime would have to load first otherwise;
  // leak checking's exit-time thread tracing does not survive libfaketime.
  Append(env, "ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0");
}

void PreloadFakeTime(std::vector<std::string>& env) {
  Preload(env, FakeTimeLibrary());
  // Timers run on the real monotonic clock; the faked one is never reset.
  env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
  env.push_back("FAKETIME_DONT_RESET=1");
  // Files keep their real times (Wine compares its prefix's with its own).
  env.push_back("NO_FAKE_STAT=1");
}

void FreezeClock(std::vector<std::string>& env, const std::string& utc) {
  PreloadFakeTime(env);
  // Seconds since the epoch, so that the program's own TZ plays no part in
  // which instant it is; no '@': the clock stands still.
  struct tm tm = {};
  // timegm reads the fields as UTC, whatever this process's time zone: "1970-01-01 00:00:01"
  // becomes FAKETIME=1.
  strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  env.push_back("FAKETIME=" + std::to_string((long long)timegm(&tm)));
  env.push_back("FAKETIME_FMT=%s");
}

// With an empty frozenTime the program sees the real clock and nothing is preloaded. TZ=UTC makes
// its digits comparable with those of DigitsAt, which are in UTC too.
std::vector<std::string> SaverEnv(const XServer& x, const std::string& frozenTime, bool trace) {
  std::vector<std::string> env = BaseEnv();
  env.push_back("DISPLAY=" + x.Name());
  env.push_back("TZ=UTC");
  if (trace) env.push_back("VESMOR_TRACE=1");
  if (!frozenTime.empty()) FreezeClock(env, frozenTime);
  return env;
}

Image Capture(Display* dpy, Window w) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs)) return Image{};
  return Capture(dpy, w, Area{0, 0, attrs.width, attrs.height});
}

// Pixels come out as 0xRRGGBB, row by row from the top. When the server refuses, for instance
// because the area reaches outside the window, the image is empty, with a size of 0 by 0.
Image Capture(Display* dpy, Window w, const Area& area) {
  Image img;
  XImage* xi = XGetImage(dpy, w, area.x, area.y, (unsigned)area.width, (unsigned)area.height,
                         AllPlanes, ZPixmap);
  if (!xi) return img;
  img.width = area.width;
  img.height = area.height;
  img.pixels.resize((size_t)img.width * img.height);
  // In this layout a pixel is already an integer of a little-endian machine, which saves a call of
  // XGetPixel for each. The mask below clears the unused top byte, so that black is exactly 0 for
  // the functions that look for lit pixels.
  bool direct = xi->bits_per_pixel == 32 && xi->byte_order == LSBFirst;  // read in place
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      img.pixels[(size_t)y * img.width + x] =
          (direct ? ((const uint32_t*)(xi->data + (size_t)y * xi->bytes_per_line))[x]
                  : (uint32_t)XGetPixel(xi, x, y)) &
          0xFFFFFF;
  XDestroyImage(xi);
  return img;
}

bool Image::WritePng(const std::string& path) const {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32)width;
  image.height = (png_uint_32)height;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb;
  rgb.reserve((size_t)width * height * 3);
  for (uint32_t p : pixels) {
    rgb.push_back((png_byte)(p >> 16));
    rgb.push_back((png_byte)(p >> 8));
    rgb.push_back((png_byte)p);
  }
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

Image Image::ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  // Exactly one white-space byte separates the header from the pixels. Skipping more could swallow
  // pixel bytes that look like blanks.
  in.get();
  std::vector<unsigned char> rgb((size_t)std::max(0, width) * std::max(0, height) * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), (std::streamsize)rgb.size());
  Image img;
  // The stream has failed if the file held fewer bytes than its size promises, so a cut-off file
  // gives an empty image, not a partial one.
  if (magic != "P6" || max != 255 || !in || rgb.empty()) return img;
  img.width = width;
  img.height = height;
  for (size_t i = 0; i < rgb.size(); i += 3)
    img.pixels.push_back((uint32_t)rgb[i] << 16 | (uint32_t)rgb[i + 1] << 8 | rgb[i + 2]);
  return img;
}

Image Image::ReadPng(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  Image img;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return img;
  // The format is chosen between the two reading steps: libpng then converts to it, and
  // PNG_IMAGE_SIZE depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return img;
  img.width = (int)image.width;
  img.height = (int)image.height;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    img.pixels.push_back((uint32_t)rgb[i] << 16 | (uint32_t)rgb[i + 1] << 8 | rgb[i + 2]);
  return img;
}

// Returns the viewable children, in the order XQueryTree lists them: bottom of the stack first,
// topmost last. One that is destroyed during the loop is left out.
std::vector<Window> Children(Display* dpy, Window parent) {
  std::vector<Window> out;
  Window root, par, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, parent, &root, &par, &kids, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable) out.push_back(kids[i]);
  }
  if (kids) XFree(kids);
  return out;
}

std::vector<Window> TopLevels(Display* dpy) { return Children(dpy, DefaultRootWindow(dpy)); }

Window WhiteDesktop(Display* dpy) {
  int screen = DefaultScreen(dpy);
  Window w =
      XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, (unsigned)DisplayWidth(dpy, screen),
                          (unsigned)DisplayHeight(dpy, screen), 0, 0, WhitePixel(dpy, screen));
  // A desktop, as a window manager knows one: kept below, never focused.
  Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
  Atom desktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  // Set before the window is mapped, because a window manager reads the type when it takes the
  // window on. Xlib expects 32-bit property items as longs, which is what an Atom is.
  XChangeProperty(dpy, w, type, XA_ATOM, 32, PropModeReplace, (unsigned char*)&desktop, 1);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  return w;
}

bool WindowSize(Display* dpy, Window w, int* width, int* height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

// The condition is tried before the time is looked at, so it runs at least once even with a
// timeout of 0, and once more after the last sleep. A slow condition can overrun the timeout.
bool WaitForImpl(bool (*pred)(void*), void* ctx, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  for (;;) {
    if (pred(ctx)) return true;
    if (NowMs() >= end) return false;
    SleepMs(20);
  }
}

// A frame counts as drawn once any pixel is not black; an unreadable window gives an empty image
// and so keeps waiting.
bool WaitForFrame(Display* dpy, Window w, int timeoutMs) {
  return WaitFor(
      [&] {
        Image img = Capture(dpy, w);
        for (uint32_t p : img.pixels)
          if (p) return true;
        return false;
      },
      timeoutMs);
}

bool WaitForNextFrame(Display* dpy, Window w, int timeoutMs) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs)) return false;
  return WaitForNextFrame(dpy, w, Area{0, 0, attrs.width, attrs.height}, timeoutMs);
}

// Tells frames apart by their colour, so a new frame in the same colour goes unnoticed. If the
// area is black or mixed at the start, the first frame in a single colour counts.
bool WaitForNextFrame(Display* dpy, Window w, const Area& area, int timeoutMs) {
  std::optional<uint32_t> now = SingleColour(Capture(dpy, w, area));
  return WaitFor(
      [&] {
        std::optional<uint32_t> later = SingleColour(Capture(dpy, w, area));
        return later && later != now;
      },
      timeoutMs);
}

namespace {

// A window marked as the desktop (WhiteDesktop's): drawn, and often as big
// as the saver's window, but never the saver's.
bool IsDesktop(Display* dpy, Window w) {
  Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
  Atom desktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // Xlib returns 32-bit items as longs, hence the cast to Atom. The count is tested before the
  // value is read, as a window without the property yields none.
  bool is = XGetWindowProperty(dpy, w, type, 0, 1, False, XA_ATOM, &actual, &format, &count, &after,
                               &data) == Success &&
            data && count == 1 && *(Atom*)data == desktop;
  if (data) XFree(data);
  return is;
}

}  // namespace

// A width of 0 accepts any size. With several matches the last one, highest in the stack, wins.
// The timeout applies to the window's appearance and again to its first frame, so the call can
// take twice as long; 0 means that either failed.
Window WaitForSaverWindow(Display* dpy, int width, int height, int timeoutMs) {
  Window found = 0;
  auto appeared = [&] {
    for (Window w : TopLevels(dpy)) {
      int ww, hh;
      if (IsDesktop(dpy, w)) continue;
      if (width == 0 || (WindowSize(dpy, w, &ww, &hh) && ww == width && hh == height)) found = w;
    }
    return found != 0;
  };
  if (!WaitFor(appeared, timeoutMs) || !WaitForFrame(dpy, found, timeoutMs)) return 0;
  return found;
}

// Counts the cursor's pixels whose alpha, the top byte, is not 0. A result of 0 means a hidden
// cursor, or that its image could not be had.
int CursorPixels(Display* dpy) {
  XFixesCursorImage* img = XFixesGetCursorImage(dpy);
  int visible = 0;
  for (int i = 0; img && i < img->width * img->height; ++i) visible += (img->pixels[i] >> 24) != 0;
  if (img) XFree(img);
  return visible;
}

// XTest feeds the events in as if from a device, so they go where real input would. The flush
// sends them but does not wait until a program has handled them.
void PressKey(Display* dpy, const char* keysym) {
  KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysym));
  XTestFakeKeyEvent(dpy, code, True, 0);
  XTestFakeKeyEvent(dpy, code, False, 0);
  XFlush(dpy);
}

void Click(Display* dpy, unsigned button) {
  XTestFakeButtonEvent(dpy, button, True, 0);
  XTestFakeButtonEvent(dpy, button, False, 0);
  XFlush(dpy);
}

void MovePointer(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
  XFlush(dpy);
}

double ViewScale(int width, int height) {
  // At 800x600 the second term is 2.68, so the cotangent, 2.41, holds. At 600x600 it is 2.01 and
  // wins, which widens the view. The two meet at an aspect of about 1.2.
  double aspect = (double)width / height;
  // The clock's half-width of 355 units, and a margin of 12 % of it, must
  // fit at its depth of 800.
  return std::min(1.0 / std::tan(22.5 * M_PI / 180.0), 800.0 * aspect / (355.0 * 1.12));
}

void ModelToWindow(double mx, double my, double mz, int width, int height, double* px,
                   double* pyFromTop) {
  const double f = ViewScale(width, height);
  double aspect = (double)width / height;
  // Moves the clock's centre, 355 across and 100 up, onto the line of sight, so that point lands
  // in the middle of the window. mz must be negative, in front of the eye. At 600x600, mx = 0 and
  // mz = -800 give ndcX = -0.893 and a column of 32.1.
  double ex = mx - 355, ey = my - 100, ez = mz;
  double ndcX = (f / aspect) * ex / -ez;
  double ndcY = f * ey / -ez;
  *px = (ndcX + 1) * width / 2;
  *pyFromTop = height - (ndcY + 1) * height / 2;
}

namespace {

// The look of each digit on a seven-segment display, segments numbered
// upper left, top, upper right, middle, lower right, bottom, lower left.
const char* const kDigitSegments[10] = {"123567", "35",     "23467", "23456",   "1345",
                                        "12456",  "124567", "235",   "1234567", "123456"};
// In the order of the segment numbers above and in model units from a digit's lower left corner.
const double kSegmentCentre[7][2] = {{10, 145}, {50, 190}, {90, 145}, {50, 100},
                                     {90, 55},  {50, 10},  {10, 55}};
// Digits of a pair start 110 units apart; from one pair to the next it is 140, which leaves room
// for the separator. The last digit ends at 610 + 100 = 710, twice the half-width used in
// ViewScale.
const int kDigitX[6] = {0, 110, 250, 360, 500, 610};

// Lit, dark, or outside the window (-1), judged on a 3 x 3 patch.
int Sample(const Image& img, double mx, double my) {
  double px, py;
  ModelToWindow(mx, my, -800, img.width, img.height, &px, &py);
  int cx = (int)std::floor(px), cy = (int)std::floor(py);
  // The centre must lie a pixel inside the edges, or the patch would reach past the image.
  if (cx < 1 || cy < 1 || cx >= img.width - 1 || cy >= img.height - 1) return -1;
  int lit = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) lit += img.At(cx + dx, cy + dy) != 0;
  // A patch partly lit gives 2, as at a segment's edge. Callers treat that as unclear instead of
  // guessing.
  return lit == 9 ? 1 : (lit == 0 ? 0 : 2);
}

}  // namespace

// Collects the numbers of the lit segments in rising order, the order of kDigitSegments, so
// comparing strings is enough: "235" is a 7. A digit partly outside the window becomes '-', and
// one that is unclear or matches no pattern becomes '?'.
Face DecodeFace(const Image& img) {
  Face face;
  for (int d = 0; d < 6; ++d) {
    std::string lit;
    bool outside = false, unclear = false;
    for (int s = 0; s < 7; ++s) {
      int v = Sample(img, kDigitX[d] + kSegmentCentre[s][0], kSegmentCentre[s][1]);
      if (v < 0) outside = true;
      if (v == 2) unclear = true;
      if (v == 1) lit += (char)('1' + s);
    }
    char c = '?';
    if (outside) {
      c = '-';
    } else if (!unclear) {
      for (int n = 0; n < 10; ++n)
        if (lit == kDigitSegments[n]) c = (char)('0' + n);
    }
    face.digits += c;
  }
  // Separators: a square at the baseline, nothing at mid-height.
  bool ok = true;
  // The separators are 15 units wide, so 7.5 is their middle. The samples at 30 and 100 must be
  // fully dark, which a colon's upper dot or a taller bar would not be.
  for (double sx : {220.0 + 7.5, 470.0 + 7.5}) {
    ok = ok && Sample(img, sx, 7.5) == 1 && Sample(img, sx, 100) == 0 && Sample(img, sx, 30) == 0;
  }
  face.separatorsAtBaseline = ok;
  return face;
}

// Black is the background and is not counted. An unlit image has no value, just like one in
// several colours.
std::optional<uint32_t> SingleColour(const Image& img) {
  std::set<uint32_t> colours;
  for (uint32_t p : img.pixels)
    if (p) colours.insert(p);
  if (colours.size() != 1) return std::nullopt;
  return *colours.begin();
}

// The line starts at -0.38 across and 0.38 up on a plane at distance 1 from the eye. At 640x480
// that gives x = 99.8 and y = 460.2 from the bottom, so column 99 and row 480 - 1 - 460 = 19 from
// the top.
BannerStart StartOfBanner(int width, int height) {
  const double f = ViewScale(width, height);
  double aspect = (double)width / height;
  double x = (1 - 0.38 * f / aspect) * width / 2;
  double y = (1 + 0.38 * f) * height / 2;
  return BannerStart{(int)std::floor(x), height - 1 - (int)std::floor(y)};
}

// Checks the text one character cell at a time and names the faulty ones; an empty string means
// that the line is whole and exact.
std::string BannerFaults(const Image& img, const unsigned char (*font)[13]) {
  BannerStart start = StartOfBanner(img.width, img.height);
  std::string faults;
  for (int i = 0; kBannerText[i]; ++i) {
    bool inside;
    int mismatches = BannerCellMismatches(img, start, kBannerText, i, font, &inside);
    if (mismatches || !inside)
      faults += "character " + std::to_string(i) + ": " + std::to_string(mismatches) +
                " pixels differ" + (inside ? "" : ", not whole inside") + "; ";
  }
  return faults;
}

int BannerCellMismatches(const Image& img, BannerStart s, const char* text, int i,
                         const unsigned char (*font)[13], bool* inside) {
  // The font begins at the space, code 32, so 'T', code 84, is entry 52. The text must not hold
  // control characters.
  const unsigned char* glyph = font[(unsigned char)text[i] - 32];
  int mismatches = 0;
  *inside = true;
  for (int r = 0; r < 13; ++r) {
    for (int b = 0; b < 10; ++b) {
      // A cell is 10 pixels wide: 8 for the glyph, its highest bit leftmost, and 2 of gap that
      // must stay dark. Glyph rows run from the bottom up, hence the minus.
      int x = s.column + 10 * i + b, y = s.row - r;
      bool glyphColumn = b < 8;
      if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
        // Pixels beyond the window are not counted as mismatches; they clear the flag, and only
        // for the glyph's own columns, so a gap may be cut off.
        if (glyphColumn) *inside = false;
        continue;
      }
      bool want = glyphColumn && (glyph[r] & (0x80 >> b));
      mismatches += want != (img.At(x, y) != 0);
    }
  }
  return mismatches;
}

std::string DigitsNow(int offsetSeconds) { return DigitsAt(WallMs() + offsetSeconds * 1000LL); }

std::string DigitsAt(int64_t wallMs) {
  time_t t = (time_t)(wallMs / 1000);
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[8];
  snprintf(buf, sizeof buf, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// A frame may have been captured just before the second changed, so the two seconds before now
// pass as well. Digits ahead of the clock do not.
bool ShowsRecentTime(const std::string& digits) {
  for (int back = 0; back <= 2; ++back)
    if (digits == DigitsNow(-back)) return true;
  return false;
}

namespace {

bool SetWallClockBy(int64_t deltaMs) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Adding in nanoseconds lets the carry fall out of the division: 250 ms added at 0.9 s past a
  // second gives 0.15 s past the next.
  int64_t ns = (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec + deltaMs * 1000000;
  ts.tv_sec = (time_t)(ns / 1000000000);
  ts.tv_nsec = (long)(ns % 1000000000);
  return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

}  // namespace

std::string ClockStepRefused() {
  if (geteuid() != 0) return "setting the machine's clock needs root";
  const char* asked = getenv("VESMOR_STEP_CLOCK");
  if (!asked || std::string(asked) != "1")
    return "the machine's clock is stepped only when asked: run the tests as root with "
           "VESMOR_STEP_CLOCK=1 to include this test";
  return "";
}

// A forked guardian steps the clock and later steps it back, even if the test crashes. It reports
// through the pipe up whether the step worked; the pipe down carries no data, and its closing is
// the signal to undo.
ClockStep::ClockStep(int64_t deltaMs) {
  int down[2], up[2];
  // Close-on-exec matters: a program started later by the test would otherwise hold the write end
  // of down open and keep the guardian waiting.
  if (pipe2(down, O_CLOEXEC) != 0) return;
  if (pipe2(up, O_CLOEXEC) != 0) {
    close(down[0]);
    close(down[1]);
    return;
  }
  m_guardian = fork();
  if (m_guardian == 0) {
    // Out of the test's session and deaf to the signals that end it, so
    // that it outlives the test; the pipe's end tells it to step back.
    setsid();
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    // With its own copy of the write end open, the guardian would not see the pipe end.
    close(down[1]);
    close(up[0]);
    char stepped = SetWallClockBy(deltaMs) ? 1 : 0;
    if (write(up[1], &stepped, 1) != 1) {
      // The test is gone already: step back all the same.
    }
    char c;
    while (read(down[0], &c, 1) < 0 && errno == EINTR) {
    }
    // The step back is relative as well, so the time that passed in between is kept.
    if (stepped) SetWallClockBy(-deltaMs);
    _exit(0);
  }
  close(down[0]);
  close(up[1]);
  char stepped = 0;
  // A failed fork, or a guardian that ended without reporting, counts as not stepped.
  m_stepped = m_guardian > 0 && read(up[0], &stepped, 1) == 1 && stepped;
  close(up[0]);
  m_pipe = down[1];
}

ClockStep::~ClockStep() {
  // Closing comes first, since the guardian waits for it. After the wait the guardian has finished
  // its step back, so a following test does not start on the shifted clock.
  if (m_pipe >= 0) close(m_pipe);
  if (m_guardian > 0) waitpid(m_guardian, nullptr, 0);
}

int64_t WallMs() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void SleepUntilFraction(int msInSecond) {
  int64_t now = WallMs();
  // At 900 ms into a second, a target of 200 gives (200 - 900 + 1000) % 1000 = 300 ms to sleep.
  // Being there already gives 0.
  int64_t wait = ((msInSecond - now % 1000) + 1000) % 1000;
  SleepMs((int)wait);
}

std::vector<ShownClock> WatchClock(const std::function<Image()>& capture, int durationMs,
                                   int intervalMs) {
  std::vector<ShownClock> samples;
  int64_t end = NowMs() + durationMs;
  while (NowMs() < end) {
    // The wall clock is read before and after the capture, because the second can change while it
    // runs; AnalyseSeconds needs both readings. The interval counts from the start of a capture,
    // and one that takes longer is followed at once by the next.
    int64_t started = NowMs(), began = WallMs();
    Image img = capture();
    int64_t ended = WallMs();
    samples.push_back(ShownClock{began, DecodeFace(img).digits, ended});
    int64_t spent = NowMs() - started;
    if (spent < intervalMs) SleepMs((int)(intervalMs - spent));
  }
  return samples;
}

std::vector<ShownClock> WatchClock(Display* dpy, Window w, int durationMs, int intervalMs) {
  return WatchClock([&] { return Capture(dpy, w); }, durationMs, intervalMs);
}

namespace {

// Seconds of the day that six digits show, or -1.
int SecondOfDay(const std::string& digits) {
  // Digits that DecodeFace marked '?' or '-' are caught here, before stoi would throw on them.
  // "010203" gives 3600 + 120 + 3 = 3723.
  if (digits.size() != 6 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  int h = std::stoi(digits.substr(0, 2)), m = std::stoi(digits.substr(2, 2)),
      sec = std::stoi(digits.substr(4, 2));
  return h * 3600 + m * 60 + sec;
}

}  // namespace

// Looks at the samples where the shown second changes. The first readable one just sets the
// starting point, since its change was not seen; unreadable ones are counted and leave last as it
// was.
SecondsReport AnalyseSeconds(const std::vector<ShownClock>& samples, int offsetSeconds) {
  SecondsReport r;
  int last = -1;
  for (const ShownClock& s : samples) {
    int shown = SecondOfDay(s.digits);
    if (shown < 0) {
      ++r.undecoded;
      continue;
    }
    if (last >= 0 && shown != last) {
      // The remainder lets 86399 be followed by 0 at midnight. A jump in either direction adds
      // one, however many seconds it spans.
      if (shown != (last + 1) % 86400) ++r.skipped;
      // The boundary of the shown second: the latest wall second (with the
      // clock's offset) whose time of day it is, at or before the capture
      // ended; the capture may have begun before it.
      int64_t end = std::max(s.endMs, s.wallMs);
      // With no offset and a capture from 100004990 to 100005020 ms, the wall second is 100005, or
      // 13605 of its day. Showing 13605 gives back = 0, the boundary 100005000 and a delay of -10,
      // raised to 0. Showing 13604 gives back = 1, the boundary 100004000 and a delay of 990.
      int64_t wallSecond = end / 1000 + offsetSeconds;
      int back = (int)(((wallSecond % 86400) - shown + 86400) % 86400);
      int64_t boundary = (wallSecond - offsetSeconds - back) * 1000;
      int64_t delay = std::max<int64_t>(0, s.wallMs - boundary);
      if (delay >= 1000) ++r.late;
      r.delaysMs.push_back((double)delay);
    }
    last = shown;
  }
  return r;
}

std::string SecondsFault(const SecondsReport& r, size_t minChanges, double maxDelayMs) {
  std::ostringstream fault;
  // A stopped clock shows no changes and hence no delays, so without this minimum it would pass.
  if (r.delaysMs.size() < minChanges)
    fault << r.delaysMs.size() << " changes seen, not " << minChanges << "; ";
  for (double d : r.delaysMs)
    if (d > maxDelayMs) fault << "a change " << d << " ms after its boundary; ";
  if (r.skipped) fault << r.skipped << " seconds skipped; ";
  if (r.late) fault << r.late << " seconds shown late; ";
  if (r.undecoded) fault << r.undecoded << " samples not decoded; ";
  return fault.str();
}

}  // namespace harness
