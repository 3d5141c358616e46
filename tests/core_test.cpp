// The core's Windows rules, driven through its sinks with no window system:
// creation and its failures, showing, the repaint rule on a new size, the
// pointer and buttons, activation, the queue's order and paint coalescing,
// display changes, a lost connection.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core.h"
#include "messages.h"
#include "recording_backend.h"

namespace {

// What windows heard through their procedure (activation messages with the
// window that heard them), and a window to destroy the first time it is
// asked for a cursor.
MessageLog s_heard{WM_SIZE, WM_SETCURSOR, WM_DISPLAYCHANGE};
MessageLog s_activation{WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE};
HWND s_destroyOnCursor = nullptr;
// The backend, and how many messages a window heard while it read events.
const RecordingBackend* s_backend = nullptr;
int s_heardWhileReading = 0;

LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (s_backend->reading) ++s_heardWhileReading;
  s_heard.Record(hWnd, msg, wParam, lParam);
  s_activation.Record(hWnd, msg, wParam, lParam);
  if (msg == WM_SETCURSOR && hWnd == s_destroyOnCursor) DestroyWindow(hWnd);
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (UINT style : {0u, (UINT)CS_HREDRAW, (UINT)CS_VREDRAW, (UINT)(CS_HREDRAW | CS_VREDRAW)}) {
      std::string name = "core" + std::to_string(style);
      if (CoreFindClass(name.c_str())) continue;
      static std::vector<std::string> names;
      names.push_back(name);
      WNDCLASSA wc = {};
      wc.style = style;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = names.back().c_str();
      RegisterClassA(&wc);
    }
    s_heard.Clear();
    s_activation.Clear();
    s_destroyOnCursor = nullptr;
    s_backend = &m_backend;
    s_heardWhileReading = 0;
  }

  HWND Make(UINT classStyle = 0, DWORD style = WS_POPUP, HWND parent = nullptr) {
    std::string name = "core" + std::to_string(classStyle);
    return CreateWindowExA(0, name.c_str(), "", style, 0, 0, 100, 80, parent, nullptr, nullptr,
                           nullptr);
  }

  // The messages queued, in order, up to one posted after the events the
  // window system has yet to report.
  std::vector<Message> Queued() {
    const UINT kEnd = 0x0401;  // the application's own
    HWND end = Make();
    m_backend.events.push_back([=] { PostMessageA(end, kEnd, 0, 0); });
    std::vector<Message> queued;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != kEnd)
      if (msg.message != WM_PAINT) queued.push_back(Message{msg.message, msg.wParam, msg.lParam});
    return queued;
  }

  InstalledRecordingBackend m_backend;
};

TEST_F(CoreTest, CreationChecksTheArgumentsBeforeTheBackendIsAsked) {
  HWND owner = Make();
  ASSERT_NE(owner, nullptr);
  m_backend.calls.clear();
  struct Case {
    const char* what;
    DWORD style;
    HWND parent;
    DWORD error;
  };
  for (const Case& c :
       {Case{"owner not ours", WS_POPUP, (HWND)0x999, ERROR_INVALID_WINDOW_HANDLE},
        Case{"child without parent", WS_CHILD, nullptr, ERROR_INVALID_WINDOW_HANDLE}}) {
    SetLastError(0);
    EXPECT_EQ(Make(0, c.style, c.parent), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_TRUE(m_backend.calls.empty()) << m_backend.calls[0];
  // An owner of ours is the window's owner.
  HWND owned = Make(0, WS_POPUP, owner);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(CoreFindWindow(owned)->owner, owner);
}

TEST_F(CoreTest, CreationFailsWithTheLastErrorWhenTheWindowSystemCannot) {
  m_backend.refuseWindows = true;
  SetLastError(0);
  EXPECT_EQ(Make(), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  m_backend.connects = false;
  SetLastError(0);
  EXPECT_EQ(Make(), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(CoreTest, ShowingAShownWindowOnlyActivatesIt) {
  HWND hWnd = Make();
  ASSERT_NE(hWnd, nullptr);
  std::string h = RecordingBackend::Handle(hWnd);
  m_backend.calls.clear();
  EXPECT_FALSE(ShowWindow(hWnd, SW_SHOWNOACTIVATE));
  EXPECT_TRUE(ShowWindow(hWnd, SW_SHOWNOACTIVATE));
  EXPECT_TRUE(ShowWindow(hWnd, SW_SHOW));
  EXPECT_EQ(m_backend.calls, (std::vector<std::string>{"Show " + h, "Activate " + h}));
  // Created visible: shown with the activation, once.
  m_backend.calls.clear();
  HWND visible = Make(0, WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(m_backend.calls,
            (std::vector<std::string>{"NewWindow",
                                      "Show " + RecordingBackend::Handle(visible) + " activate"}));
}

// Windows repaints the whole window for a change of a dimension its class
// names (CS_HREDRAW: width, CS_VREDRAW: height), else only where it grew.
struct ResizeCase {
  const char* name;
  UINT classStyle;
  int width, height;  // from 100 x 80
  bool repainted;
};

std::ostream& operator<<(std::ostream& os, const ResizeCase& c) { return os << c.name; }

class ResizeTest : public CoreTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, RepaintsAsTheClassAsksAndTellsTheNewSize) {
  const ResizeCase& c = GetParam();
  HWND hWnd = Make(c.classStyle);
  ASSERT_NE(hWnd, nullptr);
  CoreWindow* window = CoreFindWindow(hWnd);
  window->invalid = false;
  s_heard.Clear();
  CoreResized(hWnd, c.width, c.height);
  EXPECT_EQ(window->invalid, c.repainted);
  EXPECT_EQ(window->width, c.width);
  EXPECT_EQ(window->height, c.height);
  bool changed = c.width != 100 || c.height != 80;
  std::vector<Message> expected;
  if (changed) expected.push_back(Message{WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.width, c.height)});
  EXPECT_EQ(s_heard.Messages(), expected);
  // MoveWindow without bRepaint never repaints.
  window->invalid = false;
  MoveWindow(hWnd, 0, 0, c.width + 50, c.height + 50, FALSE);
  EXPECT_FALSE(window->invalid);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizeTest,
    ::testing::Values(ResizeCase{"SameSize", CS_HREDRAW | CS_VREDRAW, 100, 80, false},
                      ResizeCase{"NarrowerPlain", 0, 60, 80, false},
                      ResizeCase{"NarrowerHRedraw", CS_HREDRAW, 60, 80, true},
                      ResizeCase{"NarrowerVRedraw", CS_VREDRAW, 60, 80, false},
                      ResizeCase{"ShorterVRedraw", CS_VREDRAW, 100, 40, true},
                      ResizeCase{"ShorterHRedraw", CS_HREDRAW, 100, 40, false},
                      ResizeCase{"WiderPlain", 0, 140, 80, true},
                      ResizeCase{"TallerPlain", 0, 100, 120, true}),
    [](const ::testing::TestParamInfo<ResizeCase>& p) { return p.param.name; });

TEST_F(CoreTest, PointerAsksForTheCursorThenReportsAMove) {
  HWND hWnd = Make();
  ASSERT_NE(hWnd, nullptr);
  std::string h = RecordingBackend::Handle(hWnd);
  Message setCursor{WM_SETCURSOR, (WPARAM)hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)};
  CorePointerAt(hWnd, {7, 9}, {7, 9}, false);  // an entry the window system reports apart
  CorePointerAt(hWnd, {8, 10}, {8, 10}, true);
  EXPECT_EQ(s_heard.Messages(), (std::vector<Message>{setCursor, setCursor}));
  EXPECT_EQ(Queued(), (std::vector<Message>{{WM_MOUSEMOVE, 0, MAKELPARAM(8, 10)}}));
  // SetCursor acts on the window the pointer is over.
  m_backend.calls.clear();
  SetCursor(nullptr);
  EXPECT_EQ(m_backend.calls, std::vector<std::string>{"SetCursor " + h + " none"});
}

TEST_F(CoreTest, AWindowGoneAtTheCursorRequestHearsNoMove) {
  HWND hWnd = Make();
  ASSERT_NE(hWnd, nullptr);
  s_destroyOnCursor = hWnd;
  CorePointerAt(hWnd, {1, 2}, {1, 2}, true);
  EXPECT_EQ(CoreFindWindow(hWnd), nullptr);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(CoreTest, ButtonsArePostedWhereThePointerIs) {
  HWND hWnd = Make();
  ASSERT_NE(hWnd, nullptr);
  CorePostButton(hWnd, CoreButton::Left, 1, 2);
  CorePostButton(hWnd, CoreButton::Middle, 3, 4);
  CorePostButton(hWnd, CoreButton::Right, 5, 6);
  EXPECT_EQ(Queued(), (std::vector<Message>{{WM_LBUTTONDOWN, 0, MAKELPARAM(1, 2)},
                                            {WM_MBUTTONDOWN, 0, MAKELPARAM(3, 4)},
                                            {WM_RBUTTONDOWN, 0, MAKELPARAM(5, 6)}}));
}

// Pointer reports still queued predate the change (their coordinates no
// longer say where the pointer is once windows moved under it) and are
// gone; every top-level window hears WM_DISPLAYCHANGE at once; other posted
// messages stay.
TEST_F(CoreTest, DisplayChangeTellsTopLevelWindowsAndDropsStalePointerReports) {
  HWND hWnd = Make();
  HWND child = Make(0, WS_CHILD, hWnd);
  ASSERT_NE(child, nullptr);
  const UINT kOther = 0x0402;  // the application's own
  PostMessageA(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  PostMessageA(hWnd, kOther, 0, 0);
  s_heard.Clear();
  CoreSetMonitors({RECT{0, 0, 1280, 1024}}, 0);
  CoreDisplayChanged();
  EXPECT_EQ(s_heard.Messages(),
            (std::vector<Message>{{WM_DISPLAYCHANGE, 24, MAKELPARAM(1280, 1024)}}));
  EXPECT_EQ(Queued(), (std::vector<Message>{{kOther, 0, 0}}));
}

// After the displays changed, what the window system reports of a pointer
// that did not move is no move: the same place on the screen (windows moved
// or were made anew under it), or a place on a monitor it was put back on
// from where no monitor is now. The first real move is heard, and from then
// on every report as before; so is any report once a pointing device is
// told to have moved (X11's raw motion), even one at the same place.
struct SettleCase {
  const char* name;
  bool changed;  // the displays changed between the two reports
  POINT last, next;
  bool heard;
  bool byDevice = false;  // a device's own motion is told before the report
};

std::ostream& operator<<(std::ostream& os, const SettleCase& c) { return os << c.name; }

class CoreSettleTest : public CoreTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(CoreSettleTest, TheDisplaysChangingIsNotAMove) {
  const SettleCase& c = GetParam();
  HWND hWnd = Make();
  ASSERT_NE(hWnd, nullptr);
  // Two monitors of different heights: below the right one is no monitor.
  CoreSetMonitors({RECT{0, 0, 1024, 768}, RECT{1024, 0, 1824, 600}}, 0);
  CorePointerAt(hWnd, c.last, c.last, true);
  Queued();
  if (c.changed) CoreDisplayChanged();
  if (c.byDevice) CorePointerMovedByDevice();
  CorePointerAt(hWnd, c.next, c.next, true);
  std::vector<Message> moved = {{WM_MOUSEMOVE, 0, MAKELPARAM(c.next.x, c.next.y)}};
  EXPECT_EQ(Queued(), c.heard ? moved : std::vector<Message>{});
  // A real move ends the settling: the next report at that place counts.
  CorePointerAt(hWnd, {5, 5}, {5, 5}, true);
  CorePointerAt(hWnd, {5, 5}, {5, 5}, true);
  EXPECT_EQ(Queued().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, CoreSettleTest,
    ::testing::Values(
        SettleCase{"SamePlaceWithoutAChange", false, {10, 10}, {10, 10}, true},
        SettleCase{"SamePlaceAfterAChange", true, {10, 10}, {10, 10}, false},
        SettleCase{"MovedAfterAChange", true, {10, 10}, {11, 10}, true},
        SettleCase{"PutBackOnAMonitor", true, {1408, 719}, {1408, 599}, false},
        SettleCase{"MovedOnAMonitorAfterAChange", true, {1408, 500}, {1408, 499}, true},
        SettleCase{"SamePlaceAfterAChangeByADevice", true, {10, 10}, {10, 10}, true, true},
        SettleCase{"PutBackOnAMonitorByADevice", true, {1408, 719}, {1408, 599}, true, true}),
    [](const ::testing::TestParamInfo<SettleCase>& p) { return p.param.name; });

// Events the window system reports while the program waits reach the
// windows through the queue, in the order they came.
TEST_F(CoreTest, EventsReadWhileWaitingComeInOrder) {
  HWND hWnd = Make();
  ASSERT_NE(hWnd, nullptr);
  m_backend.events.push_back([&] { CorePointerAt(hWnd, {3, 3}, {3, 3}, true); });
  m_backend.events.push_back([&] { CorePostKey(hWnd, 'a', 30, false); });
  EXPECT_EQ(Queued(), (std::vector<Message>{{WM_MOUSEMOVE, 0, MAKELPARAM(3, 3)},
                                            {WM_KEYDOWN, 'A', 1 | (30 << 16)}}));
}

// What the window system reports while the backend reads its events (a
// pointer entering, a new size, the activation, a key) reaches the
// application only once the read has returned, in the order reported.
TEST_F(CoreTest, ReportsReachTheApplicationOnlyAfterTheReadReturns) {
  HWND hWnd = Make();
  ASSERT_NE(hWnd, nullptr);
  m_backend.events.push_back([&] {
    CorePointerAt(hWnd, {3, 4}, {3, 4}, true);
    CoreResized(hWnd, 120, 90);
    CoreSetActive(hWnd, true, nullptr);
    CorePostKey(hWnd, 'a', 30, false);
  });
  std::vector<Message> queued = Queued();
  EXPECT_EQ(s_heardWhileReading, 0);
  EXPECT_EQ(s_heard.Messages(),
            (std::vector<Message>{{WM_SETCURSOR, (WPARAM)hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
                                  {WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 90)}}));
  ASSERT_FALSE(s_activation.Empty());
  EXPECT_EQ(s_activation.Heard().back(), (Message{WM_ACTIVATE, WA_ACTIVE, 0, hWnd}));
  EXPECT_EQ(queued, (std::vector<Message>{{WM_MOUSEMOVE, 0, MAKELPARAM(3, 4)},
                                          {WM_KEYDOWN, 'A', 1 | (30 << 16)}}));
}

// The activation as Windows tells it: the application's windows hear when
// it enters and leaves the application, not when it passes between them;
// the window losing it hears which of ours takes it.
TEST_F(CoreTest, ActivationIsToldAsItPassesBetweenWindows) {
  HWND a = Make(), b = Make();
  ASSERT_TRUE(a && b);
  CoreSetActive(a, true, nullptr);  // from another program
  CoreSetActive(a, false, b);       // to our other window
  CoreSetActive(b, true, nullptr);
  CoreSetActive(b, true, nullptr);   // no change
  CoreSetActive(b, false, nullptr);  // to another program
  EXPECT_EQ(s_activation.Heard(), (std::vector<Message>{{WM_ACTIVATEAPP, TRUE, 0, a},
                                                        {WM_ACTIVATEAPP, TRUE, 0, b},
                                                        {WM_NCACTIVATE, TRUE, 0, a},
                                                        {WM_ACTIVATE, WA_ACTIVE, 0, a},
                                                        {WM_NCACTIVATE, FALSE, 0, a},
                                                        {WM_ACTIVATE, WA_INACTIVE, (LPARAM)b, a},
                                                        {WM_NCACTIVATE, TRUE, 0, b},
                                                        {WM_ACTIVATE, WA_ACTIVE, 0, b},
                                                        {WM_NCACTIVATE, FALSE, 0, b},
                                                        {WM_ACTIVATE, WA_INACTIVE, 0, b},
                                                        {WM_ACTIVATEAPP, FALSE, 0, a},
                                                        {WM_ACTIVATEAPP, FALSE, 0, b}}));
  EXPECT_FALSE(CoreAnyActive());
}

// The user acting where none of our windows has the keyboard is another
// program's window taking the input: the application hears it is not the
// foreground. Where one of ours has the activation, its own input tells it.
TEST_F(CoreTest, TheUserActiveElsewhereTellsTheApplicationOnlyWhenNoneOfOursIsActive) {
  HWND a = Make(), b = Make();
  ASSERT_TRUE(a && b);
  CoreUserActiveElsewhere();
  EXPECT_EQ(s_activation.Heard(),
            (std::vector<Message>{{WM_ACTIVATEAPP, FALSE, 0, a}, {WM_ACTIVATEAPP, FALSE, 0, b}}));
  CoreSetActive(b, true, nullptr);
  s_activation.Clear();
  CoreUserActiveElsewhere();
  EXPECT_EQ(s_activation.Heard(), std::vector<Message>{});
  EXPECT_TRUE(CoreAnyActive());
}

// GetMessage's order: posted messages, then the quit request, then a paint,
// then a timer that is due.
TEST_F(CoreTest, MessagesComePostedThenQuitThenPaintThenTimers) {
  HWND hWnd = Make();
  ASSERT_NE(hWnd, nullptr);
  const UINT kOther = 0x0403;  // the application's own
  ASSERT_EQ(SetTimer(hWnd, 5, USER_TIMER_MINIMUM, nullptr), 5u);
  CoreInvalidate(CoreFindWindow(hWnd));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * USER_TIMER_MINIMUM));
  PostMessageA(hWnd, kOther, 0, 0);
  PostQuitMessage(4);
  std::vector<Message> got;
  MSG msg;
  for (int i = 0; i < 4; ++i) {
    BOOL more = GetMessageA(&msg, nullptr, 0, 0);
    EXPECT_EQ(more, msg.message != WM_QUIT);
    got.push_back(Message{msg.message, msg.wParam, msg.lParam});
    if (msg.message == WM_PAINT) DispatchMessageA(&msg);  // validates it
  }
  EXPECT_EQ(got, (std::vector<Message>{
                     {kOther, 0, 0}, {WM_QUIT, 4, 0}, {WM_PAINT, 0, 0}, {WM_TIMER, 5, 0}}));
}

// Any number of exposures make one WM_PAINT, sent once they have been quiet
// for a moment; input that came meanwhile goes first.
TEST_F(CoreTest, AFloodOfExposuresIsPaintedOnceWhenItEnds) {
  using Clock = std::chrono::steady_clock;
  HWND hWnd = Make();
  ASSERT_NE(hWnd, nullptr);
  CoreWindow* window = CoreFindWindow(hWnd);
  CoreInvalidate(window);
  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  ASSERT_EQ(msg.message, (UINT)WM_PAINT);  // the first paint does not wait
  DispatchMessageA(&msg);
  ASSERT_FALSE(window->invalid);

  Clock::time_point lastExposure;
  for (int i = 0; i < 5; ++i) {
    m_backend.events.push_back([&] {
      CoreInvalidate(window);
      lastExposure = Clock::now();
    });
    if (i == 2) m_backend.events.push_back([&] { CorePostKey(hWnd, 'a', 30, false); });
  }
  std::vector<UINT> got;
  do {
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    got.push_back(msg.message);
    DispatchMessageA(&msg);
  } while (msg.message != WM_PAINT);
  EXPECT_GE(Clock::now() - lastExposure, std::chrono::milliseconds(9));
  EXPECT_EQ(got, (std::vector<UINT>{WM_KEYDOWN, WM_PAINT}));
  // Nothing is left to paint: the timer is next.
  SetTimer(hWnd, 6, USER_TIMER_MINIMUM, nullptr);
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, (UINT)WM_TIMER);
}

// ChoosePixelFormat's choice for 24-bit colour among what a window system
// offers: exactly 8 bits a channel first, else the nearest.
TEST(CoreFormat, IsTheClosestToEightBitsAChannel) {
  struct Case {
    const char* what;
    std::vector<CoreFormat> offered;
    int chosen;
  };
  for (const Case& c :
       {Case{"8 bits", {{8, 8, 8}}, 0}, Case{"10 bits listed first", {{10, 10, 10}, {8, 8, 8}}, 1},
        Case{"only 10 bits", {{10, 10, 10}}, 0}, Case{"a 16-bit display", {{5, 6, 5}}, 0},
        Case{"nearest of two", {{5, 6, 5}, {10, 10, 10}}, 1},
        Case{"the first of equals", {{10, 10, 10}, {6, 6, 6}}, 0}, Case{"nothing", {}, -1}})
    EXPECT_EQ(CoreChooseFormat(c.offered, "test"), c.chosen) << c.what;
}

TEST(CoreDeathTest, ALostConnectionEndsTheProcessWithCode1) {
  EXPECT_EXIT(CoreConnectionLost("test"), ::testing::ExitedWithCode(1), "");
}

}  // namespace
