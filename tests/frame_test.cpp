// The saver's frame, drawn by a real CSaverWnd on the Linux Win32 subset
// with no window system behind it (OpenGL offscreen) and read back. The
// drawing window sets OpenGL up once a process, so this program holds this
// one test: its window is the process's first.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "clocks.h"
#include "drawwnd.h"
#include "image.h"
#include "offscreen_backend.h"
#include "pump.h"
#include "saverwnd.h"

namespace {

// Each frame shows the time of now in one colour, the credit line whole
// above it; the next second's frame comes in another colour.
TEST(SaverWndFrame, ShowsTheTimeInOneColourAndTheBanner) {
  setenv("TZ", "UTC", 1);
  tzset();
  OffscreenBackend backend(1024, 768);
  CSaverWnd* pWnd = new CSaverWnd;
  ASSERT_TRUE(pWnd->Create());
  HWND hWnd = pWnd->m_hWnd;
  ASSERT_TRUE(PumpUntil(
      hWnd, [&] { return backend.Frames(hWnd) >= 1; }, 3000))
      << "no frame";
  harness::Image first = backend.Frame(hWnd);
  ASSERT_EQ(first.width, 1024);
  ASSERT_EQ(first.height, 768);
  std::string digits = harness::DecodeFace(first).digits;
  EXPECT_TRUE(harness::ShowsRecentTime(digits)) << digits << " at " << harness::DigitsNow();
  EXPECT_TRUE(harness::DecodeFace(first).separatorsAtBaseline);
  std::optional<uint32_t> colour = harness::SingleColour(first);
  ASSERT_TRUE(colour.has_value()) << "more than one colour";
  EXPECT_EQ(harness::BannerFaults(first, BannerFont), "");

  int shown = backend.Frames(hWnd);
  ASSERT_TRUE(PumpUntil(
      hWnd, [&] { return backend.Frames(hWnd) > shown; }, 3000))
      << "no second frame";
  harness::Image next = backend.Frame(hWnd);
  EXPECT_NE(harness::SingleColour(next), colour);
  EXPECT_TRUE(harness::ShowsRecentTime(harness::DecodeFace(next).digits));
  DestroyWindow(hWnd);
}

}  // namespace
