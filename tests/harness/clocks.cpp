/*
 * Polls for conditions, steps the machine's wall clock through a forked guardian, and measures how
 * closely a shown clock follows it. The measuring runs in three stages: WatchClock takes timed
 * samples, AnalyseSeconds turns them into delays and counts, and SecondsFault words those against
 * limits. Deadlines and intervals use MonotonicMs, so that a step of the wall clock does not
 * stretch or cut them; WallMs gives the times that shown digits are held against.
 */
#include "clocks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "process.h"

namespace harness {

// The condition is tested before the deadline, so a timeout of 0 still tests it once. A slow pred
// or the last sleep can carry the call past its end.
bool WaitForImpl(bool (*pred)(void*), void* ctx, int timeoutMs) {
  int64_t end = MonotonicMs() + timeoutMs;
  for (;;) {
    if (pred(ctx)) return true;
    if (MonotonicMs() >= end) return false;
    SleepMs(20);
  }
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

// The tries wrap at midnight because only the time of day is compared: at 00:00:01 the digits
// 000001, 000000 and 235959 all pass.
bool ShowsRecentTime(const std::string& digits) {
  for (int back = 0; back <= 2; ++back)
    if (digits == DigitsNow(-back)) return true;
  return false;
}

bool ShowsTheTime(const std::function<Image()>& screen, int width, int height, std::string* shown,
                  int timeoutMs) {
  Image img;
  bool showing = WaitFor(
      [&] {
        img = screen();
        // A width of 0 accepts a frame of whatever size. A frame of the wrong size gives "", which
        // matches no time, so the polling goes on.
        bool sized = !width || (img.width == width && img.height == height);
        *shown = sized && !img.pixels.empty() ? DecodeFace(img).digits : "";
        return ShowsRecentTime(*shown);
      },
      timeoutMs);
  if (!showing) *shown += ": " + Describe(img);
  return showing;
}

namespace {

bool SetWallClockBy(int64_t deltaMs) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Summing in nanoseconds carries between the two fields: 900 ms past a second plus a delta of
  // 200 ms gives the next second and 100 ms.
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

ClockStep::ClockStep(int64_t deltaMs) {
  int down[2], up[2];
  // Close-on-exec keeps programs the test starts later from holding the write end, which would
  // hide the test's death from the guardian.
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
    close(down[1]);
    close(up[0]);
    char stepped = SetWallClockBy(deltaMs) ? 1 : 0;
    if (write(up[1], &stepped, 1) != 1) {
      // The test is gone already: step back all the same.
    }
    char c;
    // Nothing is ever written to this pipe: the read returns 0 once its last write end closes,
    // through the destructor or the death of the test.
    while (read(down[0], &c, 1) < 0 && errno == EINTR) {
    }
    // Stepping back by the same amount, not to a saved time, keeps the time that passed meanwhile.
    if (stepped) SetWallClockBy(-deltaMs);
    _exit(0);
  }
  close(down[0]);
  // With this copy closed, the read below ends instead of hanging if the guardian dies before it
  // reports.
  close(up[1]);
  char stepped = 0;
  m_stepped = m_guardian > 0 && read(up[0], &stepped, 1) == 1 && stepped;
  close(up[0]);
  m_pipe = down[1];
}

ClockStep::~ClockStep() {
  // Closing comes first, since the guardian exits only at the pipe's end. The wait then holds the
  // test until the guardian is gone.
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
  // Adding 1000 keeps the remainder from going negative: 900 ms into a second and asked for 250,
  // it sleeps 350 ms.
  int64_t wait = ((msInSecond - now % 1000) + 1000) % 1000;
  SleepMs((int)wait);
}

std::vector<ShownClock> WatchClock(const std::function<Image()>& capture, int durationMs,
                                   int intervalMs) {
  std::vector<ShownClock> samples;
  int64_t end = MonotonicMs() + durationMs;
  while (MonotonicMs() < end) {
    int64_t started = MonotonicMs(), began = WallMs();
    Image img = capture();
    int64_t ended = WallMs();
    samples.push_back(ShownClock{began, DecodeFace(img).digits, ended});
    int64_t spent = MonotonicMs() - started;
    if (spent < intervalMs) SleepMs((int)(intervalMs - spent));
  }
  return samples;
}

namespace {

// Seconds of the day that six digits show, or -1.
int SecondOfDay(const std::string& digits) {
  if (digits.size() != 6 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  int h = std::stoi(digits.substr(0, 2)), m = std::stoi(digits.substr(2, 2)),
      sec = std::stoi(digits.substr(4, 2));
  return h * 3600 + m * 60 + sec;
}

}  // namespace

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
      // Taken modulo a day, 235959 to 000000 is no skip. A jump counts once, however many seconds
      // it spans.
      if (shown != (last + 1) % 86400) ++r.skipped;
      // The boundary of the shown second: the latest wall second (with the
      // clock's offset) whose time of day it is, at or before the capture
      // ended; the capture may have begun before it.
      int64_t end = std::max(s.endMs, s.wallMs);
      int64_t wallSecond = end / 1000 + offsetSeconds;
      // Seconds from the shown one to the wall's, modulo a day. A capture from 10990 to 11030 ms
      // that shows second 11 gives back 0, boundary 11000 and delay 0; one begun at 11020 that
      // still shows 10 gives back 1, boundary 10000 and delay 1020, which is late.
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
