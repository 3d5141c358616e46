// Runs the saver and a bare program doing the same drawing on each window
// system, one row of the table each: on a 1920 x 1080 Xvfb against a bare
// Xlib + GLX program, on a headless sway against a bare Wayland client,
// Mesa's software GL for both. Reports the program's CPU and the display
// server's, at launch and after, peak memory, wake-ups and the time to the
// first frame, each also as a ratio to the bare program.
//   benchmark [x11|wayland] [SECONDS] [WIDTHxHEIGHT]   (x11, 60, 1920x1080)
// With "seconds", measures how closely the shown second follows the wall
// clock's, for the Linux program and the Windows one under Wine, idle and
// with two busy threads loading the machine, each for SECONDS in all
// (default 600), launched at four fractions of a second.
//   benchmark seconds [SECONDS] [linux|wine]
// With "boundary", measures when each new frame of the Linux program
// arrives after its second's boundary, to the tenth of a millisecond: on
// X11 as it reaches the X server (a Damage event on the saver's window,
// stamped with the wall clock as it comes), on Wayland as it passes a
// relay on its way to sway (wlrelay --stamp-frames); "wine" is the Windows
// program under Wine on X11. Launched at four fractions of a second,
// SECONDS in all (default 30) a configuration.
//   benchmark boundary [x11|wayland|wine] [SECONDS] [WIDTHxHEIGHT]
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "clocks.h"
#include "image.h"
#include "process.h"
#include "sway.h"
#include "wine.h"
#include "xserver.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

namespace {

using Clock = std::chrono::steady_clock;

// A living process's CPU time so far, all its threads, to the nanosecond
// (the scheduler's own count; /proc's stat rounds to 10 ms ticks, too
// coarse for a launch's few frames).
double ProcCpuSeconds(pid_t pid) {
  double seconds = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    unsigned long long ns = 0;
    std::ifstream(task.path() / "schedstat") >> ns;
    seconds += ns / 1e9;
  }
  return seconds;
}

// A figure of both programs and their ratio.
void PrintRow(int nameWidth, const char* name, double v, double base) {
  printf("%-*s %12.3f %12.3f %8.2f\n", nameWidth, name, v, base, base > 0 ? v / base : 0.0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// Polls made by a process's main thread over a time, counted by strace.
long PollCount(pid_t pid, int seconds) {
  std::string cmd = "timeout -s INT " + std::to_string(seconds) + " strace -c -e trace=poll -p " +
                    std::to_string(pid) + " 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long calls = -1;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    double pct, secs;
    long usecs, n;
    char name[32];
    if (sscanf(line, "%lf %lf %ld %ld %31s", &pct, &secs, &usecs, &n, name) == 5 ||
        sscanf(line, "%lf %lf %ld %ld %*d %31s", &pct, &secs, &usecs, &n, name) == 5)
      if (std::string(name) == "poll") calls = n;
  }
  pclose(p);
  return calls;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, (size_t)(p * (double)v.size()))];
}

struct SecondsFigures {
  harness::SecondsReport report;
  double wakeups = -1;  // polls a second, Linux only
};

// One configuration: four launches at different fractions of a second, each
// watched for a quarter of the time.
SecondsFigures MeasureSeconds(const std::vector<std::string>& argv,
                              const std::vector<std::string>& extraEnv, int seconds, bool load,
                              bool countPolls) {
  SecondsFigures f;
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  if (load)
    for (int i = 0; i < 2; ++i)
      busy.emplace_back([&] {
        volatile unsigned long n = 0;
        while (!stop) ++n;
      });
  long polls = 0;
  int pollSeconds = 0;
  for (int fraction : {100, 350, 600, 850}) {
    harness::Xvfb x(640, 480);
    std::vector<std::string> env = harness::SaverEnv(x, "", false);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    harness::SleepUntilFraction(fraction);
    harness::Process saver(argv, env);
    Window w = harness::WaitForSaverWindow(x.Dpy(), 640, 480, 60000);
    if (!w) {
      fprintf(stderr, "%s showed no frame\n", argv[0].c_str());
      exit(1);
    }
    int part = std::max(2, seconds / 4);
    // strace counts the polls of the first few seconds of each run; the
    // screen is watched all of it.
    std::thread counter;
    if (countPolls)
      counter = std::thread([&] {
        polls += PollCount(saver.Pid(), std::min(part, 20));
        pollSeconds += std::min(part, 20);
      });
    harness::SecondsReport r =
        harness::AnalyseSeconds(harness::WatchClock(x.Dpy(), w, part * 1000, 5));
    if (counter.joinable()) counter.join();
    f.report.delaysMs.insert(f.report.delaysMs.end(), r.delaysMs.begin(), r.delaysMs.end());
    f.report.skipped += r.skipped;
    f.report.late += r.late;
    f.report.undecoded += r.undecoded;
    harness::PressKey(x.Dpy(), "space");
    saver.Wait(10000);
  }
  stop = true;
  for (std::thread& t : busy) t.join();
  if (countPolls && pollSeconds > 0) f.wakeups = (double)polls / pollSeconds;
  return f;
}

int SecondsRun(int seconds, const std::string& only) {
  printf(
      "The shown second against the wall clock's: %d s a configuration, screen read every "
      "5 ms (640x480 Xvfb)...\n",
      seconds);
  fflush(stdout);
  std::string scr = harness::WineScr();
  const char* prefix = getenv("WINEPREFIX");
  std::vector<std::string> wineEnv = {
      "WINEDEBUG=-all", std::string("HOME=") + (getenv("HOME") ? getenv("HOME") : "/root")};
  if (prefix) wineEnv.push_back(std::string("WINEPREFIX=") + prefix);
  struct Config {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    bool load;
    bool linux;
  };
  std::vector<Config> configs = {
      {"Linux", {harness::SaverPath(), "/s"}, {}, false, true},
      {"Linux, 2 busy threads", {harness::SaverPath(), "/s"}, {}, true, true},
  };
  if (access(scr.c_str(), R_OK) == 0 && access(VESMOR_WINE64, X_OK) == 0) {
    configs.push_back({"Wine", harness::WineSaver({"/s"}), wineEnv, false, false});
    configs.push_back({"Wine, 2 busy threads", harness::WineSaver({"/s"}), wineEnv, true, false});
  } else {
    printf("(no Windows build or no wine64: Wine left out)\n");
  }
  printf("%-24s %8s %8s %8s %8s %8s %8s %10s\n", "ms after the boundary", "changes", "median",
         "95th", "max", "skipped", "twice", "wakeups/s");
  for (const Config& c : configs) {
    if (!only.empty() && (only == "linux") != c.linux) continue;
    bool countPolls = c.linux && access("/usr/bin/strace", X_OK) == 0;
    SecondsFigures f = MeasureSeconds(c.argv, c.env, seconds, c.load, countPolls);
    const std::vector<double>& d = f.report.delaysMs;
    printf("%-24s %8zu %8.1f %8.1f %8.1f %8d %8d", c.name, d.size(), Percentile(d, 0.5),
           Percentile(d, 0.95), d.empty() ? 0.0 : *std::max_element(d.begin(), d.end()),
           f.report.skipped, f.report.late);
    if (f.wakeups >= 0)
      printf(" %10.2f\n", f.wakeups);
    else
      printf(" %10s\n", "-");
    fflush(stdout);
  }
  return 0;
}

// ---- the saver against a bare program, on each window system

// A display server of a run's own, as a window system's row starts it.
class Server {
 public:
  virtual ~Server() = default;
  virtual pid_t Pid() const = 0;
  // What a client's environment adds.
  virtual std::vector<std::string> Env() const = 0;
  // The screen's row at y as it shows now.
  virtual harness::Image Row(int width, int y) const = 0;
};

class XServerRun : public Server {
 public:
  XServerRun(int width, int height) : m_x(width, height) {}
  pid_t Pid() const override { return m_x.Pid(); }
  // As sway's clients have it: no shader cache left in the home folder.
  std::vector<std::string> Env() const override {
    return {"DISPLAY=" + m_x.Name(), "MESA_SHADER_CACHE_DISABLE=true"};
  }
  harness::Image Row(int width, int y) const override {
    return harness::Capture(m_x.Dpy(), DefaultRootWindow(m_x.Dpy()), harness::Area{0, y, width, 1});
  }

 private:
  harness::Xvfb m_x;
};

class SwayRun : public Server {
 public:
  SwayRun(int width, int height) : m_sway(width, height) {}
  pid_t Pid() const override { return m_sway.Pid(); }
  std::vector<std::string> Env() const override { return m_sway.Env(); }
  harness::Image Row(int width, int y) const override {
    return m_sway.ShotArea("0," + std::to_string(y) + " " + std::to_string(width) + "x1");
  }

 private:
  harness::Sway m_sway;
};

// A window system: its server, its bare program, their names in the table.
struct System {
  const char* name;  // as the command line names it
  const char* server;
  const char* bare;
  std::string barePath;
  std::unique_ptr<Server> (*start)(int width, int height);
};

const std::vector<System>& Systems() {
  static const std::vector<System> table = {
      {"x11", "X server", "bare GLX", VESMOR_BASELINE,
       [](int w, int h) -> std::unique_ptr<Server> { return std::make_unique<XServerRun>(w, h); }},
      {"wayland", "sway", "bare client", VESMOR_WLBASELINE,
       [](int w, int h) -> std::unique_ptr<Server> { return std::make_unique<SwayRun>(w, h); }},
  };
  return table;
}

struct Figures {
  double cpu = 0;           // seconds, the program
  double launchCpu = 0;     // seconds, the program in its first 2 s
  double launchServer = 0;  // seconds, the server in the first 2 s after launch
  double steadyServer = 0;  // seconds, the server after that
  double peakMb = 0;
  double wakeups = 0;  // voluntary context switches
  double firstFrameMs = 0;
};

pid_t Launch(const std::string& path, const std::vector<std::string>& env) {
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& v : env) putenv(strdup(v.c_str()));
    unsetenv("VESMOR_TRACE");
    execl(path.c_str(), path.c_str(), (char*)nullptr);
    _exit(127);
  }
  return pid;
}

// The row through the digits' upper halves shows more than the empty
// screen (black, or sway's grey).
bool RowLit(const Server& server, int width, int height) {
  harness::Image row = server.Row(width, height / 2 - height / 10);
  for (uint32_t p : row.pixels)
    if (p != 0x3f3f3f && p != 0) return true;
  return false;
}

// One run of the given length on a server of its own: the program's and
// the server's CPU in the first 2 s and after, the program's memory and
// wake-ups, and either the first frame seen (each screenshot timed from
// when it was asked for) or, in a run without screenshots, whose cost
// would fall on the server, the launch figures.
Figures Measure(const System& system, const std::string& path, int seconds, int width, int height,
                bool timeFirstFrame) {
  Figures f;
  std::unique_ptr<Server> server = system.start(width, height);
  double before = ProcCpuSeconds(server->Pid());
  Clock::time_point start = Clock::now();
  pid_t pid = Launch(path, server->Env());
  while (timeFirstFrame) {
    Clock::time_point asked = Clock::now();
    if (RowLit(*server, width, height)) {
      f.firstFrameMs = std::chrono::duration<double, std::milli>(asked - start).count();
      break;
    }
    if (Clock::now() - start > std::chrono::seconds(30)) {
      fprintf(stderr, "%s showed no frame within 30 s\n", path.c_str());
      exit(1);
    }
  }
  std::this_thread::sleep_until(start + std::chrono::seconds(2));
  double launched = ProcCpuSeconds(server->Pid());
  f.launchServer = launched - before;
  f.launchCpu = ProcCpuSeconds(pid);
  std::this_thread::sleep_until(start + std::chrono::seconds(2 + seconds));
  f.steadyServer = ProcCpuSeconds(server->Pid()) - launched;
  kill(pid, SIGTERM);
  int status;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) == pid) {
    f.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
            ru.ru_stime.tv_usec / 1e6;
    f.peakMb = ru.ru_maxrss / 1024.0;
    f.wakeups = (double)ru.ru_nvcsw;
  }
  return f;
}

int Run(const System& system, int seconds, int width, int height) {
  printf("Running each program for %d s on %s %dx%d (Mesa software GL)...\n", seconds,
         system.server, width, height);
  fflush(stdout);
  const std::string saver = harness::SaverPath();
  Figures b, s;
  std::vector<double> saverFirst, bareFirst;
  // In turns, so that drift in the machine's state falls on both; every
  // other run times the first frame, the others give the launch figures.
  const int kRuns = 6;
  for (int run = 0; run < kRuns; ++run) {
    bool timed = run % 2 == 0;
    for (auto [path, sum, first] :
         {std::tuple{&system.barePath, &b, &bareFirst}, std::tuple{&saver, &s, &saverFirst}}) {
      Figures one = Measure(system, *path, (seconds + kRuns - 1) / kRuns, width, height, timed);
      sum->cpu += one.cpu - one.launchCpu;
      sum->steadyServer += one.steadyServer;
      sum->peakMb = std::max(sum->peakMb, one.peakMb);
      sum->wakeups += one.wakeups;
      if (timed) {
        first->push_back(one.firstFrameMs);
      } else {
        sum->launchCpu += one.launchCpu / (kRuns / 2);
        sum->launchServer += one.launchServer / (kRuns / 2);
      }
    }
  }
  b.firstFrameMs = Median(bareFirst);
  s.firstFrameMs = Median(saverFirst);
  printf("%-42s %12s %12s %8s\n", "figure", "vesmor", system.bare, "ratio");
  auto row = [](const std::string& name, double v, double base) {
    PrintRow(42, name.c_str(), v, base);
  };
  std::string server = system.server;
  row("CPU s, program, steady", s.cpu, b.cpu);
  row("CPU s, " + server + ", steady", s.steadyServer, b.steadyServer);
  row("CPU s, program + " + server + ", steady", s.cpu + s.steadyServer, b.cpu + b.steadyServer);
  row("CPU s, program per launch (first 2 s)", s.launchCpu, b.launchCpu);
  row("CPU s, " + server + " per launch (first 2 s)", s.launchServer, b.launchServer);
  row("peak resident MB", s.peakMb, b.peakMb);
  row("wake-ups (voluntary switches)", s.wakeups, b.wakeups);
  row("first frame ms (median of 3)", s.firstFrameMs, b.firstFrameMs);
  return 0;
}

// ---- the new frame's arrival after its second's boundary

double WallSeconds() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (double)now.tv_sec + now.tv_nsec / 1e9;
}

// The delay of the first frame near each boundary (a frame may come in
// parts), negative for one before it; the first two, the start's, left out.
std::vector<double> FrameDelays(const std::vector<double>& stamps) {
  std::vector<double> delays;
  long long last = 0;
  int seen = 0;
  for (double t : stamps) {
    long long boundary = std::llround(t);
    if (boundary == last) continue;
    last = boundary;
    if (++seen > 2) delays.push_back((t - (double)boundary) * 1000);
  }
  return delays;
}

std::vector<double> X11FrameStamps(int width, int height, int seconds, int fraction, bool wine) {
  harness::Xvfb x(width, height);
  std::vector<std::string> env = harness::SaverEnv(x, "", false);
  std::vector<std::string> argv = {harness::SaverPath(), "/s"};
  if (wine) {
    argv = harness::WineSaver({"/s"});
    env.push_back("WINEDEBUG=-all");
    env.push_back(std::string("HOME=") + (getenv("HOME") ? getenv("HOME") : "/root"));
    if (const char* prefix = getenv("WINEPREFIX"))
      env.push_back(std::string("WINEPREFIX=") + prefix);
  }
  harness::SleepUntilFraction(fraction);
  harness::Process saver(argv, env);
  Window w = harness::WaitForSaverWindow(x.Dpy(), width, height, 60000);
  Display* dpy = x.Dpy();
  int eventBase = 0, errorBase = 0;
  if (!w || !XDamageQueryExtension(dpy, &eventBase, &errorBase)) {
    fprintf(stderr, "no frame, or no Damage extension\n");
    exit(1);
  }
  Damage damage = XDamageCreate(dpy, w, XDamageReportNonEmpty);
  XSync(dpy, False);
  std::vector<double> stamps;
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
    if (!XPending(dpy)) poll(&p, 1, 100);
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type != eventBase + XDamageNotify) continue;
      stamps.push_back(WallSeconds());
      XDamageSubtract(dpy, damage, None, None);
    }
  }
  XDamageDestroy(dpy, damage);
  harness::PressKey(dpy, "space");
  saver.Wait(10000);
  return stamps;
}

std::vector<double> WaylandFrameStamps(int width, int height, int seconds, int fraction) {
  harness::Sway sway(width, height);
  harness::Process relay({VESMOR_WLRELAY, "--stamp-frames", "stamp-0"}, sway.Env());
  if (!harness::WaitFor([&] { return relay.Stderr().find("ready") != std::string::npos; }, 10000)) {
    fprintf(stderr, "wlrelay did not start\n");
    exit(1);
  }
  std::vector<std::string> env = sway.Env();
  for (std::string& v : env)
    if (v.rfind("WAYLAND_DISPLAY=", 0) == 0) v = "WAYLAND_DISPLAY=stamp-0";
  harness::SleepUntilFraction(fraction);
  harness::Process saver({harness::SaverPath()}, env);
  std::this_thread::sleep_for(std::chrono::seconds(seconds + 2));
  std::vector<double> stamps;
  std::istringstream lines(relay.Stderr());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("frame ", 0) == 0) stamps.push_back(atof(line.c_str() + 6));
  sway.Key();
  saver.Wait(10000);
  return stamps;
}

int BoundaryRun(const std::string& system, int seconds, int width, int height) {
  std::vector<double> delays;
  for (int fraction : {100, 350, 600, 850}) {
    int part = std::max(3, seconds / 4);
    std::vector<double> stamps =
        system == "wayland" ? WaylandFrameStamps(width, height, part, fraction)
                            : X11FrameStamps(width, height, part, fraction, system == "wine");
    std::vector<double> d = FrameDelays(stamps);
    delays.insert(delays.end(), d.begin(), d.end());
  }
  if (delays.empty()) {
    fprintf(stderr, "no frames\n");
    return 1;
  }
  printf("%-8s %-10s %7s %8s %8s %8s %8s\n", "system", "size", "frames", "median", "95th", "min",
         "max");
  printf("%-8s %4dx%-5d %7zu %8.2f %8.2f %8.2f %8.2f   ms after the second's boundary\n",
         system.c_str(), width, height, delays.size(), Percentile(delays, 0.5),
         Percentile(delays, 0.95), *std::min_element(delays.begin(), delays.end()),
         *std::max_element(delays.begin(), delays.end()));
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "seconds") {
    int seconds = argc > 2 ? atoi(argv[2]) : 600;
    return SecondsRun(seconds > 0 ? seconds : 600, argc > 3 ? argv[3] : "");
  }
  if (argc > 1 && std::string(argv[1]) == "boundary") {
    std::string system = argc > 2 ? argv[2] : "x11";
    int seconds = argc > 3 ? atoi(argv[3]) : 30;
    int width = 1280, height = 720;
    if (argc > 4) sscanf(argv[4], "%dx%d", &width, &height);
    return BoundaryRun(system, seconds > 0 ? seconds : 30, width, height);
  }
  const System* system = &Systems().front();
  int arg = 1;
  for (const System& row : Systems())
    if (argc > 1 && row.name == std::string(argv[1])) {
      system = &row;
      arg = 2;
    }
  int seconds = argc > arg ? atoi(argv[arg]) : 60;
  int width = 1920, height = 1080;
  if (argc > arg + 1) sscanf(argv[arg + 1], "%dx%d", &width, &height);
  return Run(*system, seconds > 0 ? seconds : 60, width, height);
}
