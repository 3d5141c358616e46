// A display change on the Linux Win32 subset: every top-level window hears
// WM_DISPLAYCHANGE at once, and pointer reports still queued, which predate
// the change, are gone (their coordinates no longer say where the pointer
// is once windows moved under it); other posted messages stay.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "harness.h"
#include "x11_internal.h"

namespace {

std::vector<UINT> s_sent;
const UINT kOther = 0x0401, kEnd = 0x0402;  // the application's own messages

LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DISPLAYCHANGE) s_sent.push_back(msg);
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

TEST(DisplayChange, TellsTopLevelWindowsAndDropsStalePointerReports) {
  harness::ProcessXvfb();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "displaychange";
  RegisterClassA(&wc);
  HWND hWnd = CreateWindowExA(0, "displaychange", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hWnd, nullptr);
  s_sent.clear();
  PostMessageA(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  PostMessageA(hWnd, kOther, 0, 0);
  CoreDisplayChanged();
  EXPECT_EQ(s_sent, std::vector<UINT>{WM_DISPLAYCHANGE});
  PostMessageA(hWnd, kEnd, 0, 0);
  MSG msg;
  std::vector<UINT> queued;
  while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != kEnd)
    if (msg.hwnd == hWnd) queued.push_back(msg.message);
  EXPECT_EQ(queued, std::vector<UINT>{kOther});
  CoreResetState();
}

}  // namespace
