// Activation on the Linux Win32 subset, with Windows' meaning: a top-level
// window created visible is activated whatever its extended style, one shown
// with SW_SHOWNOACTIVATE is not, a window losing the activation is told
// which window of ours took it, and the application hears WM_ACTIVATEAPP
// only when the activation leaves or enters it.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <vector>

#include "messages.h"
#include "pump.h"
#include "x11_internal.h"
#include "xserver.h"

namespace {

MessageLog s_seen{WM_ACTIVATE, WM_ACTIVATEAPP};

LRESULT CALLBACK RecordingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  s_seen.Record(hWnd, msg, wParam, lParam);
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

class ActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dpy = harness::ProcessXvfb().Dpy();  // another client's connection
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "activation";
    RegisterClassA(&wc);
    s_seen.Clear();
  }
  void TearDown() override { CoreResetState(); }

  HWND Create(DWORD dwExStyle, DWORD dwStyle) {
    return CreateWindowExA(dwExStyle, "activation", "", WS_POPUP | dwStyle, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
  }
  bool Viewable(HWND hWnd) {
    XWindowAttributes a;
    return XGetWindowAttributes(m_dpy, X11FromHwnd(hWnd), &a) && a.map_state == IsViewable;
  }

  Display* m_dpy = nullptr;
};

TEST_F(ActivationTest, WindowCreatedVisibleIsActivatedWhateverItsStyle) {
  HWND hFirst = Create(WS_EX_TOPMOST, WS_VISIBLE);
  ASSERT_TRUE(PumpUntil(hFirst, [&] { return s_seen.Saw({WM_ACTIVATE, WA_ACTIVE, 0, hFirst}); }));
  EXPECT_TRUE(s_seen.Saw({WM_ACTIVATEAPP, TRUE, 0, hFirst}));

  // WS_EX_NOACTIVATE does not keep a window created visible from it: the
  // first window is told which one took the activation, and the
  // application, keeping it, hears nothing.
  HWND hSecond = Create(WS_EX_TOPMOST | WS_EX_NOACTIVATE, WS_VISIBLE);
  s_seen.Clear();
  ASSERT_TRUE(PumpUntil(hFirst, [&] { return s_seen.Saw({WM_ACTIVATE, WA_ACTIVE, 0, hSecond}); }));
  EXPECT_TRUE(s_seen.Saw({WM_ACTIVATE, WA_INACTIVE, (LPARAM)hSecond, hFirst}));
  EXPECT_EQ(s_seen.Count(WM_ACTIVATEAPP), 0u);
}

TEST_F(ActivationTest, WindowShownWithoutActivationLeavesItWhereItWas) {
  HWND hClock = Create(WS_EX_TOPMOST, WS_VISIBLE);
  ASSERT_TRUE(PumpUntil(hClock, [&] { return s_seen.Saw({WM_ACTIVATE, WA_ACTIVE, 0, hClock}); }));
  HWND hBlank = Create(WS_EX_TOPMOST | WS_EX_NOACTIVATE, 0);
  EXPECT_FALSE(ShowWindow(hBlank, SW_SHOWNOACTIVATE)) << "was hidden";
  ASSERT_TRUE(PumpUntil(hClock, [&] { return Viewable(hBlank); }));
  s_seen.Clear();
  PumpUntil(
      hClock, [] { return !s_seen.Empty(); }, 300);
  EXPECT_EQ(s_seen.Heard(), std::vector<Message>{});
  EXPECT_TRUE(ShowWindow(hBlank, SW_SHOWNOACTIVATE)) << "was visible";

  // SW_SHOW does activate.
  EXPECT_TRUE(ShowWindow(hBlank, SW_SHOW));
  ASSERT_TRUE(PumpUntil(hClock, [&] { return s_seen.Saw({WM_ACTIVATE, WA_ACTIVE, 0, hBlank}); }));
  EXPECT_TRUE(s_seen.Saw({WM_ACTIVATE, WA_INACTIVE, (LPARAM)hBlank, hClock}));
}

TEST_F(ActivationTest, AnotherProgramTakingItTellsEveryTopLevelWindow) {
  HWND hClock = Create(WS_EX_TOPMOST, WS_VISIBLE);
  HWND hBlank = Create(WS_EX_TOPMOST | WS_EX_NOACTIVATE, 0);
  ShowWindow(hBlank, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(PumpUntil(hClock, [&] { return s_seen.Saw({WM_ACTIVATE, WA_ACTIVE, 0, hClock}); }));
  s_seen.Clear();
  Window other = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(m_dpy, other);
  XSync(m_dpy, False);
  XSetInputFocus(m_dpy, other, RevertToParent, CurrentTime);
  XSync(m_dpy, False);
  ASSERT_TRUE(PumpUntil(hClock, [&] { return s_seen.Saw({WM_ACTIVATEAPP, FALSE, 0, hBlank}); }));
  EXPECT_TRUE(s_seen.Saw({WM_ACTIVATE, WA_INACTIVE, 0, hClock}));
  EXPECT_TRUE(s_seen.Saw({WM_ACTIVATEAPP, FALSE, 0, hClock}));
  XDestroyWindow(m_dpy, other);
  XSync(m_dpy, False);
}

}  // namespace
