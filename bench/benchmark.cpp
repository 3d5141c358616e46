// Runs the saver and the bare baseline on a 1920 x 1080 Xvfb with Mesa's
// software GL and reports CPU time (program and X server), peak memory and
// time to the first frame, each also as a ratio to the baseline.
//   benchmark [SECONDS] (default 60)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

double ProcCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t p = s.rfind(')');
  if (p == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::string f;
  for (size_t i = p + 2; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ' ') {
      fields.push_back(f);
      f.clear();
    } else {
      f += s[i];
    }
  }
  // utime and stime are fields 14 and 15 of the line, 12 and 13 after ')'.
  return (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK);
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

int main(int argc, char** argv) {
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
  auto row = [](const char* name, double v, double base) {
    printf("%-28s %12.3f %12.3f %8.2f\n", name, v, base, base > 0 ? v / base : 0.0);
  };
  row("CPU s, program", s.cpu, b.cpu);
  row("CPU s, X server", s.serverCpu, b.serverCpu);
  row("CPU s, program + X server", s.cpu + s.serverCpu, b.cpu + b.serverCpu);
  row("peak resident MB", s.peakMb, b.peakMb);
  row("first frame ms (median of 9)", s.firstFrameMs, b.firstFrameMs);
  return 0;
}
