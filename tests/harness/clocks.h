// Test harness: waiting, the wall clock (read, and stepped for a test),
// and how the shown seconds followed it.
#ifndef VESMOR_TESTS_CLOCKS_H
#define VESMOR_TESTS_CLOCKS_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image.h"

namespace harness {

// Polls until pred() holds or the time is up.
bool WaitForImpl(bool (*pred)(void*), void* ctx, int timeoutMs);
template <typename F>
bool WaitFor(F pred, int timeoutMs) {
  return WaitForImpl([](void* c) { return (*static_cast<F*>(c))(); }, &pred, timeoutMs);
}

// The local time ("HH:MM:SS" digits) a frame would show now, in UTC; and
// at a time in milliseconds of the wall clock.
std::string DigitsNow(int offsetSeconds = 0);
std::string DigitsAt(int64_t wallMs);

// Whether six digits show the time of now or of the last two seconds: a
// frame is drawn once a second, and the screen may be read as it changes.
bool ShowsRecentTime(const std::string& digits);
// Waits for the screen read back to show a recent time, at the size where
// one is given (not 0): what it shows goes to *shown, with the screen
// described where it is not the clock.
bool ShowsTheTime(const std::function<Image()>& screen, int width, int height, std::string* shown,
                  int timeoutMs = 15000);

// Why the machine's real wall clock may not be set, "" when it may: it
// needs root, and VESMOR_STEP_CLOCK=1 in the environment (the user's own
// clock is not stepped unless they ask for it).
std::string ClockStepRefused();

// The machine's real wall clock stepped forward (or back) by deltaMs for as
// long as the object lives. A guardian process of its own steps it back
// when the object goes or the test process dies, however it dies (a
// signal, ctest's timeout, SIGKILL).
class ClockStep {
 public:
  explicit ClockStep(int64_t deltaMs);
  ~ClockStep();
  ClockStep(const ClockStep&) = delete;
  ClockStep& operator=(const ClockStep&) = delete;
  bool Stepped() const { return m_stepped; }

 private:
  pid_t m_guardian = -1;
  int m_pipe = -1;
  bool m_stepped = false;
};

// Milliseconds of the wall clock since the epoch.
int64_t WallMs();
// Sleeps until the wall clock is msInSecond past a whole second.
void SleepUntilFraction(int msInSecond);

// What the clock showed, read back again and again: each sample's digits
// and the wall-clock times at which its capture began and ended (the
// decoding not included).
struct ShownClock {
  int64_t wallMs;
  std::string digits;
  int64_t endMs = 0;  // wallMs when not given
};
// The frames come from capture(), one every intervalMs at the most.
std::vector<ShownClock> WatchClock(const std::function<Image()>& capture, int durationMs,
                                   int intervalMs);

// How the shown second followed the wall clock's (the clock running in
// UTC): for each change, how long after the boundary of the second it
// shows the capture that first saw it began (0 when that capture began
// before the boundary and ended after it); seconds jumped over, and seconds
// seen only after their own second had passed (shown twice); samples that
// do not decode.
struct SecondsReport {
  std::vector<double> delaysMs;
  int skipped = 0;
  int late = 0;
  int undecoded = 0;
};
SecondsReport AnalyseSeconds(const std::vector<ShownClock>& samples, int offsetSeconds = 0);

// What is wrong with a report, "" when nothing: fewer changes than
// minChanges, a change later than maxDelayMs after its boundary, a second
// skipped or shown late, samples that did not decode.
std::string SecondsFault(const SecondsReport& r, size_t minChanges, double maxDelayMs);

}  // namespace harness

#endif
