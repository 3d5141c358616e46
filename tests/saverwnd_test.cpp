// The saver window's answer to each message it handles, sent to a real
// CSaverWnd on the Linux Win32 subset with no window system behind it.
#include <gtest/gtest.h>

#include <vector>

#include "blankwnd.h"
#include "messages.h"
#include "offscreen_backend.h"
#include "saverwnd.h"

namespace {

struct MessageCase {
  const char* name;
  std::vector<Message> messages;
  bool closes;
  LRESULT lastResult;  // what the window answers to the last message
};

std::ostream& operator<<(std::ostream& os, const MessageCase& c) { return os << c.name; }

class SaverWndTest : public ::testing::TestWithParam<MessageCase> {};

const UINT kSentinel = 0x0401;
// Stand-ins in a case's lParam for windows made when it runs.
const LPARAM kOwnWindow = -2;      // a black window of the saver's own
const LPARAM kForeignWindow = -3;  // another program's window

// Not a window of ours: another program's.
const HWND kForeign = (HWND)0x7777;

TEST_P(SaverWndTest, ClosesOnlyWhenItShould) {
  const MessageCase& c = GetParam();
  OffscreenBackend backend(320, 240);
  CSaverWnd* pWnd = new CSaverWnd;
  ASSERT_TRUE(pWnd->Create());
  HWND hWnd = pWnd->m_hWnd;
  CBlankWnd* pBlank = new CBlankWnd(hWnd);
  ASSERT_TRUE(pBlank->Create(CRect(0, 0, 10, 10)));

  LRESULT result = 0;
  for (const Message& s : c.messages) {
    LPARAM lParam = s.lParam == kOwnWindow       ? (LPARAM)pBlank->m_hWnd
                    : s.lParam == kForeignWindow ? (LPARAM)kForeign
                                                 : s.lParam;
    MSG msg = {hWnd, s.message, s.wParam, lParam, 0, {0, 0}};
    result = DispatchMessageA(&msg);
  }
  EXPECT_EQ(result, c.lastResult);

  // Run the loop until the marker comes back, or the window ends it.
  ASSERT_TRUE(PostMessageA(hWnd, kSentinel, 0, 0));
  MSG msg;
  bool quit = true;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    if (msg.message == kSentinel) {
      quit = false;
      break;
    }
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(quit, c.closes);
  EXPECT_EQ(CWnd::FromHandlePermanent(hWnd) == nullptr, c.closes);
}

const LPARAM kAt10 = MAKELPARAM(10, 10);

INSTANTIATE_TEST_SUITE_P(
    Handlers, SaverWndTest,
    ::testing::Values(
        MessageCase{"ScreenSaveCommandDropped", {{WM_SYSCOMMAND, SC_SCREENSAVE, 0}}, false, 0},
        MessageCase{"CloseCommandDropped", {{WM_SYSCOMMAND, SC_CLOSE, 0}}, false, 0},
        MessageCase{"NcDeactivateRefused", {{WM_NCACTIVATE, FALSE, 0}}, false, FALSE},
        MessageCase{"NcActivateAccepted", {{WM_NCACTIVATE, TRUE, 0}}, false, TRUE},
        MessageCase{"Deactivated", {{WM_ACTIVATE, WA_INACTIVE, 0}}, true, 0},
        MessageCase{"DeactivatedForAnotherProgramsWindow",
                    {{WM_ACTIVATE, WA_INACTIVE, kForeignWindow}},
                    true,
                    0},
        // Not the user's doing: the saver's own black window took it.
        MessageCase{
            "DeactivatedForItsOwnWindow", {{WM_ACTIVATE, WA_INACTIVE, kOwnWindow}}, false, 0},
        MessageCase{"Activated", {{WM_ACTIVATE, WA_ACTIVE, 0}}, false, 0},
        MessageCase{"OtherAppActivated", {{WM_ACTIVATEAPP, FALSE, 0}}, true, 0},
        MessageCase{"AppActivated", {{WM_ACTIVATEAPP, TRUE, 0}}, false, 0},
        MessageCase{"FirstMouseMove", {{WM_MOUSEMOVE, 0, kAt10}}, false, 0},
        MessageCase{
            "SameMouseMoveAgain", {{WM_MOUSEMOVE, 0, kAt10}, {WM_MOUSEMOVE, 0, kAt10}}, false, 0},
        MessageCase{"MouseMovedOnePixel",
                    {{WM_MOUSEMOVE, 0, kAt10}, {WM_MOUSEMOVE, 0, MAKELPARAM(10, 11)}},
                    true,
                    0},
        MessageCase{"LeftButton", {{WM_LBUTTONDOWN, 0, kAt10}}, true, 0},
        MessageCase{"MiddleButton", {{WM_MBUTTONDOWN, 0, kAt10}}, true, 0},
        MessageCase{"RightButton", {{WM_RBUTTONDOWN, 0, kAt10}}, true, 0},
        MessageCase{"Key", {{WM_KEYDOWN, 'A', 1}}, true, 0},
        MessageCase{"SystemKey", {{WM_SYSKEYDOWN, 0x12, 1}}, true, 0},
        MessageCase{
            "CursorHidden", {{WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)}}, false, TRUE},
        MessageCase{"OtherTimerIgnored", {{WM_TIMER, 2, 0}}, false, 0},
        MessageCase{"ClockSetRedrawsAndRuns", {{WM_TIMECHANGE, 0, 0}}, false, 0},
        // The change may move the pointer, or the windows under it.
        MessageCase{"PointerAfterDisplayChangeOnlyRecorded",
                    {{WM_MOUSEMOVE, 0, kAt10},
                     {WM_DISPLAYCHANGE, 24, MAKELPARAM(320, 240)},
                     {WM_MOUSEMOVE, 0, MAKELPARAM(50, 60)}},
                    false,
                    0},
        MessageCase{"PointerMovedAfterDisplayChange",
                    {{WM_DISPLAYCHANGE, 24, MAKELPARAM(320, 240)},
                     {WM_MOUSEMOVE, 0, MAKELPARAM(50, 60)},
                     {WM_MOUSEMOVE, 0, MAKELPARAM(51, 60)}},
                    true,
                    0},
        MessageCase{"SeveralCloses",
                    {{WM_KEYDOWN, 'A', 1}, {WM_LBUTTONDOWN, 0, kAt10}, {WM_ACTIVATEAPP, FALSE, 0}},
                    true,
                    0}),
    [](const ::testing::TestParamInfo<MessageCase>& p) { return p.param.name; });

}  // namespace
