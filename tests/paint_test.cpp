// Exposures and paints on the Linux Win32 subset: any number of exposures
// before a paint make one WM_PAINT, a flood of them is painted when it ends
// while the timer keeps ticking, and every real exposure is repainted.
#include <gtest/gtest.h>
#include <windows.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "x11_internal.h"
#include "xserver.h"

namespace {

int s_paints = 0;
int s_ticks = 0;
const UINT_PTR kHeartbeat = 5;  // counted, as the clock's timer would draw
const UINT_PTR kDone = 6;

LRESULT CALLBACK CountingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      ++s_paints;
      return 0;
    }
    case WM_TIMER:
      if (wParam == kHeartbeat) ++s_ticks;
      return 0;
    default:
      return DefWindowProcA(hWnd, msg, wParam, lParam);
  }
}

// Runs the message loop for a time.
void RunFor(HWND hWnd, UINT ms) {
  SetTimer(hWnd, kDone, ms, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_TIMER && msg.wParam == kDone) break;
    DispatchMessageA(&msg);
  }
  KillTimer(hWnd, kDone);
}

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const harness::Xvfb& x = harness::ProcessXvfb();
    m_dpy = x.Dpy();  // another client, making the exposures
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "paint";
    RegisterClassA(&wc);
    m_hWnd = CreateWindowExA(0, "paint", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(m_hWnd, nullptr);
    RunFor(m_hWnd, 300);  // mapped and painted once
    s_paints = 0;
    s_ticks = 0;
  }
  void TearDown() override { CoreResetState(); }

  void SendExposures(int times) {
    for (int i = 0; i < times; ++i) XClearArea(m_dpy, X11FromHwnd(m_hWnd), 0, 0, 0, 0, True);
    XSync(m_dpy, False);
  }

  Display* m_dpy = nullptr;
  HWND m_hWnd = nullptr;
};

TEST_F(PaintTest, BurstOfExposuresMakesOnePaint) {
  SendExposures(1000);
  RunFor(m_hWnd, 200);
  EXPECT_EQ(s_paints, 1);
}

TEST_F(PaintTest, EveryRealExposureIsRepainted) {
  for (int i = 1; i <= 3; ++i) {
    SendExposures(1);
    RunFor(m_hWnd, 150);
    EXPECT_EQ(s_paints, i);
  }
}

// xsecurelock's reset signal repaints the windows instead of ending us.
TEST_F(PaintTest, ResetSignalRepaints) {
  CoreCatchResetSignal();
  raise(SIGUSR1);
  RunFor(m_hWnd, 200);
  EXPECT_EQ(s_paints, 1);
}

TEST_F(PaintTest, FloodIsPaintedWhenItEndsWhileTheTimerTicks) {
  SetTimer(m_hWnd, kHeartbeat, 100, nullptr);
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    // About the rate of a window mapped and unmapped over the saver 40,000
    // times a second.
    while (std::chrono::steady_clock::now() < end) {
      SendExposures(40);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    flooding = false;
  });
  RunFor(m_hWnd, 1000);
  int duringFlood = s_paints;
  flood.join();
  RunFor(m_hWnd, 200);
  // Hundreds of paints without the rule; a few may slip through pauses.
  EXPECT_LE(duringFlood, 5);
  EXPECT_GE(s_paints, 1) << "not painted after the flood";
  EXPECT_GE(s_ticks, 8) << "the timer starved";
}

}  // namespace
