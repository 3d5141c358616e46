// The saver's frame, drawn by a real CSaverWnd on the Linux Win32 subset
// with no window system behind it (OpenGL offscreen) and read back. The
// drawing window sets OpenGL up once a process, so this program holds this
// one test: its window is the process's first.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "clocks.h"
#include "drawwnd.h"
#include "image.h"
#include "offscreen_backend.h"
#include "pump.h"
#include "saverwnd.h"

namespace {

// Each frame shows the time of now in one colour, the credit line whole
// above it; the next second's frame comes in another colour, drawn ahead
// and shown at its second's boundary.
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

  // The frames drawn ahead of their seconds: each shows, from the moment it
  // is swapped, the second it is then, in the next colour of the sequence
  // (its three components in turn, as 8-bit channels).
  const unsigned kSeed = 20261218;
  SeedColour(kSeed);
  std::vector<uint32_t> expected;
  for (int k = 0; k < 3; ++k) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) rgb = rgb << 8 | (uint32_t)(NextColour() / 32767.0 * 255 + 0.5);
    expected.push_back(rgb);
  }
  SeedColour(kSeed);
  for (int k = 0; k < 3; ++k) {
    int before = backend.Frames(hWnd);
    ASSERT_TRUE(PumpUntil(
        hWnd, [&] { return backend.Frames(hWnd) > before; }, 3000))
        << "no frame " << k;
    harness::Image frame = backend.Frame(hWnd);
    int64_t swapped = backend.SwappedAtMs(hWnd);
    EXPECT_EQ(harness::DecodeFace(frame).digits, harness::DigitsAt(swapped))
        << "frame " << k << " swapped " << swapped % 1000 << " ms into its second";
    std::optional<uint32_t> shownColour = harness::SingleColour(frame);
    ASSERT_TRUE(shownColour.has_value()) << "frame " << k;
    for (int shift : {16, 8, 0})
      EXPECT_NEAR((int)(*shownColour >> shift & 0xFF), (int)(expected[k] >> shift & 0xFF), 1)
          << "frame " << k << ": colour " << std::hex << *shownColour << ", not " << expected[k];
  }
  DestroyWindow(hWnd);
}

}  // namespace
