// The clock face of the real program, read back from the screen at known
// times (the program's clock is frozen with libfaketime).
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cmath>

#include "clocks.h"
#include "image.h"
#include "process.h"
#include "xserver.h"

namespace {

using namespace harness;

struct FaceCase {
  int width;
  int height;
  const char* time;  // UTC, the program runs with TZ=UTC
  const char* digits;
};

std::ostream& operator<<(std::ostream& os, const FaceCase& c) {
  return os << c.width << "x" << c.height << " at " << c.time;
}

// The colours the generator gives, stored in 8 bits a channel: three draws a
// frame, each scaled to 0..1.
uint32_t Colour(int red, int green, int blue) {
  auto channel = [](int draw) { return (uint32_t)std::lround(draw / 32767.0 * 255); };
  return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

bool CloseColour(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > 1) return false;
  return true;
}

class FaceTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceTest, ShowsTheTimeInOneColourFromTheSeededGenerator) {
  const FaceCase& c = GetParam();
  Xvfb x(c.width, c.height);
  Process saver({SaverPath(), "/s"}, SaverEnv(x, c.time));
  Window w = WaitForSaverWindow(x.Dpy(), 0, 0, 5000);
  ASSERT_NE(w, 0u);

  Image img = Capture(x.Dpy(), w);
  ASSERT_EQ(img.width, c.width);
  ASSERT_EQ(img.height, c.height);
  Face face = DecodeFace(img);
  EXPECT_EQ(face.digits, c.digits);
  EXPECT_TRUE(face.separatorsAtBaseline);

  std::optional<uint32_t> colour = SingleColour(img);
  ASSERT_TRUE(colour.has_value()) << "lit pixels in more than one colour";

  // A later frame in the same (frozen) second: same digits, another colour.
  Image later;
  ASSERT_TRUE(WaitFor(
      [&] {
        later = Capture(x.Dpy(), w);
        std::optional<uint32_t> c2 = SingleColour(later);
        return c2 && *c2 != *colour;
      },
      3000));
  EXPECT_EQ(DecodeFace(later).digits, c.digits);
  EXPECT_EQ(saver.Stderr(), "");
}

// Seeded with the time in seconds: one second after the epoch the generator
// starts from seed 1, whose sequence is the well-known one of the C
// runtime's rand(): 41, 18467, 6334, 26500, 19169, 15724, ...
TEST(FaceTest, ColoursAreTheGeneratorsSeededWithTheTime) {
  Xvfb x(640, 480);
  Process saver({SaverPath(), "/s"}, SaverEnv(x, "1970-01-01 00:00:01"));
  Window w = WaitForSaverWindow(x.Dpy(), 0, 0, 5000);
  ASSERT_NE(w, 0u);
  const uint32_t expected[] = {Colour(41, 18467, 6334), Colour(26500, 19169, 15724),
                               Colour(11478, 29358, 26962), Colour(24464, 5705, 28145)};
  // Frames follow each other once a second (and at each paint): the ones
  // seen must be the sequence's, in order.
  std::vector<uint32_t> seen;
  WaitFor(
      [&] {
        Image img = Capture(x.Dpy(), w);
        std::optional<uint32_t> c = SingleColour(img);
        if (c && (seen.empty() || seen.back() != *c)) {
          EXPECT_EQ(DecodeFace(img).digits, "000001");
          seen.push_back(*c);
        }
        return seen.size() >= 3;
      },
      5000);
  ASSERT_GE(seen.size(), 3u);
  size_t next = 0;
  for (uint32_t c : seen) {
    while (next < 4 && !CloseColour(expected[next], c)) ++next;
    EXPECT_LT(next, 4u) << std::hex << "colour " << c << " is not the sequence's next";
    ++next;
  }
  EXPECT_EQ(saver.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Times, FaceTest,
                         ::testing::Values(FaceCase{800, 600, "2026-12-15 00:00:00", "000000"},
                                           FaceCase{1024, 768, "2026-12-15 23:59:59", "235959"},
                                           FaceCase{800, 600, "2026-12-15 19:09:10", "190910"},
                                           FaceCase{640, 480, "2026-12-15 07:48:36", "074836"},
                                           FaceCase{640, 480, "2026-12-15 12:51:29", "125129"},
                                           // Square and portrait: the view widens to hold
                                           // all six digits.
                                           FaceCase{600, 800, "2026-12-15 19:09:10", "190910"},
                                           FaceCase{720, 1280, "2026-12-15 04:50:01", "045001"},
                                           FaceCase{768, 768, "2026-12-15 16:38:27", "163827"}));

TEST(FaceTest, ShowsLocalTimeNotUniversalTime) {
  Xvfb x(800, 600);
  std::vector<std::string> env = SaverEnv(x, "2026-12-15 19:09:10");
  for (std::string& var : env)
    if (var.rfind("TZ=", 0) == 0) var = "TZ=IST-5:30";  // 5 h 30 min east of UTC
  Process saver({SaverPath(), "/s"}, env);
  Window w = WaitForSaverWindow(x.Dpy(), 0, 0, 5000);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(DecodeFace(Capture(x.Dpy(), w)).digits, "003910");
}

TEST(FaceTest, PortraitPreviewShowsAllSixDigits) {
  Xvfb x(800, 800);
  Display* dpy = x.Dpy();
  Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 500, 700, 0, 0, 0);
  XMapWindow(dpy, host);
  XSync(dpy, False);
  Process saver({SaverPath(), "/p", std::to_string(host)}, SaverEnv(x, "2026-12-15 04:15:42"));
  std::vector<Window> kids;
  ASSERT_TRUE(WaitFor([&] { return !(kids = Children(dpy, host)).empty(); }, 5000));
  ASSERT_TRUE(WaitForFrame(dpy, kids[0], 5000));
  EXPECT_EQ(DecodeFace(Capture(dpy, kids[0])).digits, "041542");
}

TEST(FaceTest, NarrowWindowHoldsTheWholeClockClearOfTheEdgesAndCentred) {
  Xvfb x(600, 600);
  Process saver({SaverPath(), "/s"}, SaverEnv(x, "2026-12-15 08:18:08"));
  Window w = WaitForSaverWindow(x.Dpy(), 0, 0, 5000);
  ASSERT_NE(w, 0u);
  Image img = Capture(x.Dpy(), w);
  EXPECT_EQ(DecodeFace(img).digits, "081808");

  // Widened just enough to leave a margin: the outer digits' bars stand over
  // 5 % of the width (42.6 of 795.2 units) clear of each side edge, within a
  // pixel or two.
  int first = img.width, last = -1;
  for (int y = 0; y < img.height; ++y)
    for (int xx = 0; xx < img.width; ++xx)
      if (img.At(xx, y) && y > img.height / 3) {
        first = std::min(first, xx);
        last = std::max(last, xx);
      }
  double margin = img.width * 42.6 / 795.2;
  EXPECT_GE(first, img.width * 0.05);
  EXPECT_NEAR(first, margin, 2.0);
  EXPECT_NEAR(img.width - 1 - last, margin, 2.0);

  // The separators stand where a clock centred on the window puts them:
  // 135 and 130 model units left and right of its centre.
  auto span = [&](int x0, int x1, int y) {
    int firstLit = -1, lastLit = -1;
    for (int xx = x0; xx < x1; ++xx)
      if (img.At(xx, y)) {
        if (firstLit < 0) firstLit = xx;
        lastLit = xx;
      }
    return std::make_pair(firstLit, lastLit);
  };
  double sx, sy;
  ModelToWindow(227.5, 7.5, -800, img.width, img.height, &sx, &sy);
  auto left = span((int)sx - 15, (int)sx + 15, (int)sy);
  ModelToWindow(477.5, 7.5, -800, img.width, img.height, &sx, &sy);
  auto right = span((int)sx - 15, (int)sx + 15, (int)sy);
  ASSERT_GE(left.first, 0);
  ASSERT_GE(right.first, 0);
  double x220, x485, unused;
  ModelToWindow(220, 0, -800, img.width, img.height, &x220, &unused);
  ModelToWindow(485, 0, -800, img.width, img.height, &x485, &unused);
  EXPECT_NEAR(left.first, x220, 1.0);
  EXPECT_NEAR(right.second + 1, x485, 1.0);
  EXPECT_NEAR((left.first + right.second + 1) / 2.0, img.width / 2.0 - 2.5 * img.width / 795.2,
              1.5);
}

}  // namespace
