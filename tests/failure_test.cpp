// Every call of the Linux Win32 subset fails one way: its failure value and
// the last error Windows would give. The core decides it, whatever the
// window system: a recording backend stands in for one.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "core.h"
#include "recording_backend.h"

namespace {

// Arbitrary values that stand for handles nobody was given: the cases below create no window and
// obtain no device context.
const HWND kNoWindow = (HWND)(uintptr_t)0x12345;
const HDC kNoDC = (HDC)(uintptr_t)0x12345;

struct FailureCase {
  const char* name;
  // The calls report failure as FALSE, 0 or a null handle; each lambda turns its own kind into
  // true, so one test body serves them all.
  std::function<bool()> fails;  // makes the call; true when it reported failure
  DWORD error;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.name; }

class FailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  // A fixture member, so the backend is put in place anew before each case and goes away after it.
  InstalledRecordingBackend m_backend;
};

TEST_P(FailureTest, ReturnsFailureAndSetsTheLastError) {
  // Clears what an earlier case left behind. The expected codes are all nonzero, so a call that
  // fails without setting an error is caught by the second check.
  SetLastError(0);
  EXPECT_TRUE(GetParam().fails());
  EXPECT_EQ(GetLastError(), GetParam().error);
}

// Places for the calls to write to, so that a null pointer is not a second reason to fail; their
// contents are not looked at.
RECT s_rect;
POINT s_point;
PAINTSTRUCT s_paint;
// The size field is filled in as Win32 demands, which leaves the monitor handle as the one wrong
// argument.
MONITORINFO s_monitor = {sizeof(MONITORINFO), {}, {}, 0};
char s_buffer[16];

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores. The code expected is not always the handle's: SetPixelFormat on an unknown device
// context must give ERROR_INVALID_PIXEL_FORMAT, while SwapBuffers gives ERROR_INVALID_HANDLE.
INSTANTIATE_TEST_SUITE_P(
    Calls, FailureTest,
    ::testing::Values(
        FailureCase{"ShowWindow", [] { return !ShowWindow(kNoWindow, SW_SHOW); },
                    ERROR_INVALID_WINDOW_HANDLE},
        FailureCase{"MoveWindow", [] { return !MoveWindow(kNoWindow, 0, 0, 1, 1, TRUE); },
                    ERROR_INVALID_WINDOW_HANDLE},
        FailureCase{"DestroyWindow", [] { return !DestroyWindow(kNoWindow); },
                    ERROR_INVALID_WINDOW_HANDLE},
        FailureCase{"PostMessage", [] { return !PostMessageA(kNoWindow, WM_CLOSE, 0, 0); },
                    ERROR_INVALID_WINDOW_HANDLE},
        FailureCase{"SetTimer", [] { return SetTimer(kNoWindow, 1, 1000, nullptr) == 0; },
                    ERROR_INVALID_WINDOW_HANDLE},
        FailureCase{"GetClientRect", [] { return !GetClientRect(kNoWindow, &s_rect); },
                    ERROR_INVALID_WINDOW_HANDLE},
        FailureCase{"MapWindowPoints",
                    [] { return MapWindowPoints(kNoWindow, nullptr, &s_point, 1) == 0; },
                    ERROR_INVALID_WINDOW_HANDLE},
        FailureCase{"GetDC", [] { return GetDC(kNoWindow) == nullptr; },
                    ERROR_INVALID_WINDOW_HANDLE},
        FailureCase{"BeginPaint", [] { return BeginPaint(kNoWindow, &s_paint) == nullptr; },
                    ERROR_INVALID_WINDOW_HANDLE},
        FailureCase{"CreateWindowExUnknownClass",
                    [] {
                      // No parent, menu or instance is passed, so the unregistered class name is
                      // what makes the call fail.
                      return CreateWindowExA(0, "no such class", "", WS_POPUP, 0, 0, 1, 1, nullptr,
                                             nullptr, nullptr, nullptr) == nullptr;
                    },
                    ERROR_CANNOT_FIND_WND_CLASS},
        FailureCase{"GetMonitorInfo", [] { return !GetMonitorInfoA((HMONITOR)99, &s_monitor); },
                    ERROR_INVALID_MONITOR_HANDLE},
        FailureCase{"SetPixelFormat", [] { return !SetPixelFormat(kNoDC, 1, nullptr); },
                    ERROR_INVALID_PIXEL_FORMAT},
        FailureCase{"wglMakeCurrent", [] { return !wglMakeCurrent(kNoDC, (HGLRC)1); },
                    ERROR_INVALID_HANDLE},
        FailureCase{"SwapBuffers", [] { return !SwapBuffers(kNoDC); }, ERROR_INVALID_HANDLE},
        FailureCase{"LoadString",
                    [] { return LoadStringA(nullptr, 4242, s_buffer, sizeof s_buffer) == 0; },
                    ERROR_RESOURCE_NAME_NOT_FOUND},
        FailureCase{"GetProcAddress",
                    [] {
                      // The module is a name Windows programs can count on, so the lookup of the
                      // function is the step under test.
                      return GetProcAddress(GetModuleHandleA("kernel32.dll"), "NoSuchCall") ==
                             nullptr;
                    },
                    ERROR_PROC_NOT_FOUND}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return p.param.name; });

}  // namespace
