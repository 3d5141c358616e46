// Runs the saver and the bare baseline on a 1920 x 1080 Xvfb with Mesa's
// software GL and reports CPU time (program and X server), peak memory and
// time to the first frame, each also as a ratio to the baseline.
//   benchmark [SECONDS] (default 60)
// With "wayland", the same against a bare Wayland client on a headless sway
// (SECONDS in all, default 60; the output's size, default 1920x1080), with
// the program's and the compositor's CPU at launch and after, and the
// wake-ups.
//   benchmark wayland [SECONDS] [WIDTHxHEIGHT]
// With "seconds", measures how closely the shown second follows the wall
// clock's, for the Linux program and the Windows one under Wine, idle and
// with two busy threads loading the machine, each for SECONDS in all
// (default 600), launched at four fractions of a second.
//   benchmark seconds [SECONDS] [linux|wine]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "harness.h"
#include "sway.h"
#include "wine.h"

#include <X11/Xutil.h>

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

pid_t Launch(const std::string& path, const std::string& display) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    execl(path.c_str(), path.c_str(), (char*)nullptr);
    _exit(127);
  }
  return pid;
}

struct Figures {
  double cpu = 0;        // seconds, the program
  double serverCpu = 0;  // seconds, the X server during the run
  double peakMb = 0;
  double firstFrameMs = 0;
};

bool RowLit(Display* dpy) {
  int width = DisplayWidth(dpy, 0), height = DisplayHeight(dpy, 0);
  // The row through the digits' upper halves.
  XImage* xi = XGetImage(dpy, DefaultRootWindow(dpy), 0, height / 2 - height / 10, (unsigned)width,
                         1, AllPlanes, ZPixmap);
  if (!xi) return false;
  bool lit = false;
  for (int x = 0; x < width && !lit; ++x) lit = (XGetPixel(xi, x, 0) & 0xFFFFFF) != 0;
  XDestroyImage(xi);
  return lit;
}

double FirstFrameMs(const std::string& path) {
  harness::Xvfb x(1920, 1080);
  Clock::time_point start = Clock::now();
  pid_t pid = Launch(path, x.Name());
  while (!RowLit(x.Dpy())) {
    if (Clock::now() - start > std::chrono::seconds(30)) {
      fprintf(stderr, "%s showed no frame within 30 s\n", path.c_str());
      exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return ms;
}

// A figure of both programs and their ratio.
void PrintRow(int nameWidth, const char* name, double v, double base) {
  printf("%-*s %12.3f %12.3f %8.2f\n", nameWidth, name, v, base, base > 0 ? v / base : 0.0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// CPU and peak memory of one run of the given length.
Figures Measure(const std::string& path, int seconds) {
  Figures f;
  harness::Xvfb x(1920, 1080);
  double serverBefore = ProcCpuSeconds(x.Pid());
  pid_t pid = Launch(path, x.Name());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  f.serverCpu = ProcCpuSeconds(x.Pid()) - serverBefore;
  harness::PressKey(x.Dpy(), "space");  // the saver closes; so does the baseline
  int status;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) == pid) {
    f.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
            ru.ru_stime.tv_usec / 1e6;
    f.peakMb = ru.ru_maxrss / 1024.0;
  }
  return f;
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

// ---- Wayland: the saver against a bare client on a headless sway

struct WlFigures {
  double cpu = 0;               // seconds, the program
  double launchCpu = 0;         // seconds, the program in its first 2 s
  double launchCompositor = 0;  // seconds, sway in the first 2 s after launch
  double steadyCompositor = 0;  // seconds, sway after that
  double peakMb = 0;
  double wakeups = 0;  // voluntary context switches
  double firstFrameMs = 0;
};

pid_t LaunchOn(const std::string& path, const std::vector<std::string>& env) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& v : env) putenv(strdup(v.c_str()));
    unsetenv("VESMOR_TRACE");
    unsetenv("DISPLAY");
    execl(path.c_str(), path.c_str(), (char*)nullptr);
    _exit(127);
  }
  return pid;
}

// The row through the digits' upper halves shows more than the desktop and
// black.
bool WlRowLit(const harness::Sway& sway, int width, int height) {
  harness::Image row = sway.ShotArea("0," + std::to_string(height / 2 - height / 10) + " " +
                                     std::to_string(width) + "x1");
  for (uint32_t p : row.pixels)
    if (p != 0x3f3f3f && p != 0) return true;
  return false;
}

// One run of the given length: the program's and the compositor's CPU in
// the first 2 s and after, the program's memory and wake-ups, and either
// the first frame seen (each screenshot timed from when it was asked for)
// or, in a run without screenshots, whose cost would fall on the
// compositor, the launch figures.
WlFigures MeasureWayland(const std::string& path, int seconds, int width, int height,
                         bool timeFirstFrame) {
  WlFigures f;
  harness::Sway sway(width, height);
  double before = ProcCpuSeconds(sway.Pid());
  Clock::time_point start = Clock::now();
  pid_t pid = LaunchOn(path, sway.Env());
  while (timeFirstFrame) {
    Clock::time_point asked = Clock::now();
    if (WlRowLit(sway, width, height)) {
      f.firstFrameMs = std::chrono::duration<double, std::milli>(asked - start).count();
      break;
    }
    if (Clock::now() - start > std::chrono::seconds(30)) {
      fprintf(stderr, "%s showed no frame within 30 s\n", path.c_str());
      exit(1);
    }
  }
  std::this_thread::sleep_until(start + std::chrono::seconds(2));
  double launched = ProcCpuSeconds(sway.Pid());
  f.launchCompositor = launched - before;
  f.launchCpu = ProcCpuSeconds(pid);
  std::this_thread::sleep_until(start + std::chrono::seconds(2 + seconds));
  f.steadyCompositor = ProcCpuSeconds(sway.Pid()) - launched;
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

int WaylandRun(int seconds, int width, int height) {
  printf("Running each program for %d s on a headless sway %dx%d (pixman, Mesa software GL)...\n",
         seconds, width, height);
  fflush(stdout);
  std::string saver = harness::SaverPath();
  std::string baseline = VESMOR_WLBASELINE;
  WlFigures b, s;
  std::vector<double> saverFirst, baselineFirst;
  // In turns, so that drift in the machine's state falls on both; every
  // other run times the first frame, the others give the launch figures.
  const int kRuns = 6;
  for (int run = 0; run < kRuns; ++run) {
    bool timed = run % 2 == 0;
    for (auto [path, sum, first] :
         {std::tuple{&baseline, &b, &baselineFirst}, std::tuple{&saver, &s, &saverFirst}}) {
      WlFigures one = MeasureWayland(*path, (seconds + kRuns - 1) / kRuns, width, height, timed);
      sum->cpu += one.cpu - one.launchCpu;
      sum->steadyCompositor += one.steadyCompositor;
      sum->peakMb = std::max(sum->peakMb, one.peakMb);
      sum->wakeups += one.wakeups;
      if (timed) {
        first->push_back(one.firstFrameMs);
      } else {
        sum->launchCpu += one.launchCpu / (kRuns / 2);
        sum->launchCompositor += one.launchCompositor / (kRuns / 2);
      }
    }
  }
  b.firstFrameMs = Median(baselineFirst);
  s.firstFrameMs = Median(saverFirst);
  printf("%-38s %12s %12s %8s\n", "figure", "vesmor", "bare client", "ratio");
  auto row = [](const char* name, double v, double base) { PrintRow(38, name, v, base); };
  row("CPU s, program, steady", s.cpu, b.cpu);
  row("CPU s, sway, steady", s.steadyCompositor, b.steadyCompositor);
  row("CPU s, program + sway, steady", s.cpu + s.steadyCompositor, b.cpu + b.steadyCompositor);
  row("CPU s, program per launch (first 2 s)", s.launchCpu, b.launchCpu);
  row("CPU s, sway per launch (first 2 s)", s.launchCompositor, b.launchCompositor);
  row("peak resident MB", s.peakMb, b.peakMb);
  row("wake-ups (voluntary switches)", s.wakeups, b.wakeups);
  row("first frame ms (median of 3)", s.firstFrameMs, b.firstFrameMs);
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "wayland") {
    int seconds = argc > 2 ? atoi(argv[2]) : 60;
    int width = 1920, height = 1080;
    if (argc > 3) sscanf(argv[3], "%dx%d", &width, &height);
    return WaylandRun(seconds > 0 ? seconds : 60, width, height);
  }
  if (argc > 1 && std::string(argv[1]) == "seconds") {
    int seconds = argc > 2 ? atoi(argv[2]) : 600;
    return SecondsRun(seconds > 0 ? seconds : 600, argc > 3 ? argv[3] : "");
  }
  int seconds = argc > 1 ? atoi(argv[1]) : 60;
  if (seconds <= 0) seconds = 60;
  std::string saver = harness::SaverPath();
  std::string baseline = VESMOR_BASELINE;
  printf("Running each program for %d s on Xvfb 1920x1080 (Mesa software GL)...\n", seconds);
  fflush(stdout);
  // The machine's state drifts: measure in turns, two halves each.
  Figures b, s;
  for (int round = 0; round < 2; ++round) {
    for (auto [path, sum] : {std::pair{&baseline, &b}, std::pair{&saver, &s}}) {
      Figures half = Measure(*path, (seconds + 1) / 2);
      sum->cpu += half.cpu;
      sum->serverCpu += half.serverCpu;
      sum->peakMb = std::max(sum->peakMb, half.peakMb);
    }
  }
  std::vector<double> saverFirst, baselineFirst;
  for (int i = 0; i < 9; ++i) {
    baselineFirst.push_back(FirstFrameMs(baseline));
    saverFirst.push_back(FirstFrameMs(saver));
  }
  b.firstFrameMs = Median(baselineFirst);
  s.firstFrameMs = Median(saverFirst);
  printf("%-28s %12s %12s %8s\n", "figure", "vesmor", "baseline", "ratio");
  auto row = [](const char* name, double v, double base) { PrintRow(28, name, v, base); };
  row("CPU s, program", s.cpu, b.cpu);
  row("CPU s, X server", s.serverCpu, b.serverCpu);
  row("CPU s, program + X server", s.cpu + s.serverCpu, b.cpu + b.serverCpu);
  row("peak resident MB", s.peakMb, b.peakMb);
  row("first frame ms (median of 9)", s.firstFrameMs, b.firstFrameMs);
  return 0;
}
