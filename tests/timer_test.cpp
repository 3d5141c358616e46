// Timers of the Linux Win32 subset keep to their schedule, whatever the
// window system: the core runs them, on a recording backend here; and its
// waitable timers.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "clocks.h"
#include "core.h"
#include "recording_backend.h"

namespace {

// The core on a window system of no kind, for one test.
class TimerTest : public ::testing::Test {
 protected:
  InstalledRecordingBackend m_backend;
};

using Clock = std::chrono::steady_clock;
std::vector<Clock::time_point> s_ticks;

LRESULT CALLBACK TickProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == 7) {
    s_ticks.push_back(Clock::now());
    // A slow frame must not push later ticks back.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (s_ticks.size() == 20) DestroyWindow(hWnd);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(3);
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

TEST_F(TimerTest, TickKFallsDueAtStartPlusKPeriodsWithoutDrift) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = TickProc;
  wc.lpszClassName = "tick";
  if (!RegisterClassA(&wc)) {
    ASSERT_EQ(GetLastError(), (DWORD)ERROR_CLASS_ALREADY_EXISTS);
  }
  s_ticks.clear();
  HWND hWnd =
      CreateWindowExA(0, "tick", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hWnd, nullptr);
  Clock::time_point start = Clock::now();
  ASSERT_EQ(SetTimer(hWnd, 7, 100, nullptr), 7u);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
  EXPECT_EQ(msg.wParam, 3u);

  ASSERT_EQ(s_ticks.size(), 20u);
  for (size_t k = 0; k < s_ticks.size(); ++k) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(s_ticks[k] - start).count();
    long due = 100 * (long)(k + 1);
    EXPECT_GE(ms, due - 2) << "tick " << k + 1 << " early";
    // Late only by what a loaded machine can add; a drift would add up.
    EXPECT_LE(ms, due + 250) << "tick " << k + 1 << " late";
  }
}

std::vector<HWND> s_told;
const UINT kStop = 0x0402;

LRESULT CALLBACK TimeChangeProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMECHANGE) {
    s_told.push_back(hWnd);
    PostMessageA(hWnd, kStop, 0, 0);
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// Windows tells every top-level window when the clock is set; here the
// clock is set to the time it shows, which is a setting all the same.
TEST_F(TimerTest, SettingTheWallClockTellsEveryTopLevelWindow) {
  if (std::string why = harness::ClockStepRefused(); !why.empty()) GTEST_SKIP() << why;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = TimeChangeProc;
  wc.lpszClassName = "timechange";
  RegisterClassA(&wc);
  HWND hFirst = CreateWindowExA(0, "timechange", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  HWND hSecond = CreateWindowExA(0, "timechange", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
  ASSERT_TRUE(hFirst && hSecond);
  s_told.clear();
  SetTimer(hFirst, 8, 3000, nullptr);  // the deadline
  std::optional<harness::ClockStep> set;
  std::thread setter([&set] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the loop is waiting
    set.emplace(0);
  });
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != kStop && msg.message != WM_TIMER)
    DispatchMessageA(&msg);
  setter.join();
  ASSERT_TRUE(set->Stepped());
  std::sort(s_told.begin(), s_told.end());
  std::vector<HWND> both = {hFirst, hSecond};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(s_told, both);
}

// A waitable timer's relative due time is waited for, never less (and on
// a loaded machine not much more); the wait that sees it signalled resets
// it, so the next one waits its whole time out.
TEST_F(TimerTest, WaitableTimerWakesAtItsRelativeDueTimeOnce) {
  HANDLE hTimer = CreateWaitableTimerExA(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS);
  ASSERT_NE(hTimer, nullptr);
  for (int ms : {1, 5, 20}) {
    LARGE_INTEGER due;
    due.QuadPart = -10000LL * ms;
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(SetWaitableTimer(hTimer, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(hTimer, 1000), (DWORD)WAIT_OBJECT_0) << ms << " ms";
    double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_GE(took, ms) << ms << " ms";
    EXPECT_LE(took, ms + 100) << ms << " ms";
    start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(hTimer, 30), (DWORD)WAIT_TIMEOUT) << ms << " ms";
    double waited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_GE(waited, 30);
  }
  EXPECT_TRUE(CloseHandle(hTimer));
}

// What this subset does not do fails as Windows fails a bad call: an
// absolute due time, a period, a named timer; a handle closed is none.
TEST_F(TimerTest, WaitableTimerRefusesWhatItDoesNotDo) {
  EXPECT_EQ(CreateWaitableTimerExA(nullptr, "named", 0, TIMER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  HANDLE hTimer = CreateWaitableTimerExA(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  ASSERT_NE(hTimer, nullptr);
  LARGE_INTEGER absolute, relative;
  absolute.QuadPart = 133000000000000000LL;
  relative.QuadPart = -10000;
  EXPECT_FALSE(SetWaitableTimer(hTimer, &absolute, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetWaitableTimer(hTimer, &relative, 100, nullptr, nullptr, FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForSingleObject(hTimer, 0), (DWORD)WAIT_TIMEOUT) << "never set, yet signalled";
  EXPECT_TRUE(CloseHandle(hTimer));
  EXPECT_EQ(WaitForSingleObject(hTimer, 0), (DWORD)WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(hTimer));
}

TEST_F(TimerTest, NoTimerForAWindowThatIsNotThere) {
  EXPECT_EQ(SetTimer((HWND)(uintptr_t)0x1234567, 1, 1000, nullptr), 0u);
  EXPECT_FALSE(PostMessageA((HWND)(uintptr_t)0x1234567, WM_CLOSE, 0, 0));
}

}  // namespace
