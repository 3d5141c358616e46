// The credit line of the real program, read back from the screen glyph cell
// by glyph cell and compared with the built-in font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "clocks.h"
#include "drawwnd.h"
#include "image.h"
#include "process.h"
#include "xserver.h"

namespace {

using namespace harness;

Image RunAndCapture(const Xvfb& x) {
  Window w = WaitForSaverWindow(x.Dpy(), 0, 0, 5000);
  return w ? Capture(x.Dpy(), w) : Image{};
}

struct LineCase {
  int width;
  int height;
  BannerStart start;  // the first glyph's lowest-left pixel (row from the top)
  int whole;          // characters wholly inside
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) {
  return os << c.width << "x" << c.height;
}

class BannerLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(BannerLineTest, GlyphsLandWhereTheViewPutsThemAndMatchTheFont) {
  const LineCase& c = GetParam();
  Xvfb x(c.width, c.height);
  Process saver({SaverPath(), "/s"}, SaverEnv(x, "2026-12-15 11:11:11"));
  Image img = RunAndCapture(x);
  ASSERT_EQ(img.width, c.width);

  // The glyphs are looked for where the view puts the line's start; a line
  // drawn a pixel off would mismatch in every cell.
  BannerStart s = c.start;
  // 'T' stands on the start point's row: its stem's lowest pixels.
  EXPECT_EQ(img.At(s.column + 3, s.row - 2) != 0, true);
  EXPECT_EQ(img.At(s.column + 3, s.row - 1), 0u);

  int whole = 0;
  for (int i = 0; i < (int)strlen(kBannerText); ++i) {
    bool inside;
    EXPECT_EQ(BannerCellMismatches(img, s, kBannerText, i, BannerFont, &inside), 0)
        << "character " << i << " '" << kBannerText[i] << "'";
    if (inside && whole == i) ++whole;
  }
  EXPECT_EQ(whole, c.whole);
  // Nothing is drawn right of the text's last cell or between the line and
  // the digits other than glyph pixels.
  EXPECT_TRUE(SingleColour(img).has_value());
}

INSTANTIATE_TEST_SUITE_P(Sizes, BannerLineTest,
                         ::testing::Values(LineCase{800, 600, {124, 24}, 65},
                                           LineCase{1024, 768, {159, 31}, 65},
                                           // Narrower than the line: 54 characters fit, the
                                           // 55th is cut at the right edge.
                                           LineCase{640, 480, {99, 19}, 54},
                                           // Short windows: from 291 pixels all rows fit; at 290
                                           // the top row falls above the edge.
                                           LineCase{400, 291, {66, 12}, 33},
                                           LineCase{400, 290, {66, 11}, 0},
                                           // Narrow: the view widens for the clock and its
                                           // margins, and the line starts near the left edge.
                                           LineCase{500, 600, {58, 108}, 44}));

TEST(Banner, TopRowOfTallGlyphsIsDrawnOnlyFrom291PixelsHigh) {
  for (int height : {290, 291}) {
    Xvfb x(400, height);
    Process saver({SaverPath(), "/s"}, SaverEnv(x, "2026-12-15 11:11:11"));
    Image img = RunAndCapture(x);
    ASSERT_EQ(img.height, height);
    BannerStart s = StartOfBanner(400, height);
    // 'T''s top bar is its row 12, eight pixels wide.
    int topBar = 0;
    for (int b = 0; b < 8; ++b) topBar += s.row - 12 >= 0 && img.At(s.column + b, s.row - 12) != 0;
    EXPECT_EQ(topBar, height >= 291 ? 8 : 0) << height;
    // The row below it is drawn either way: the stem.
    EXPECT_NE(img.At(s.column + 3, s.row - 11), 0u) << height;
  }
}

TEST(Banner, HasTheDigitsColourInEveryFrame) {
  Xvfb x(800, 600);
  Process saver({SaverPath(), "/s"}, SaverEnv(x, "2026-12-15 11:11:11"));
  Image first = RunAndCapture(x);
  ASSERT_EQ(first.width, 800);
  BannerStart s = StartOfBanner(800, 600);
  Image img = first;
  for (int frame = 0; frame < 2; ++frame) {
    if (frame == 1) {
      std::vector<Window> wins = TopLevels(x.Dpy());
      ASSERT_FALSE(wins.empty());
      ASSERT_TRUE(WaitFor(
          [&] {
            img = Capture(x.Dpy(), wins[0]);
            return SingleColour(img) && SingleColour(img) != SingleColour(first);
          },
          3000));
    }
    uint32_t banner = img.At(s.column + 3, s.row - 2);  // 'T''s stem
    ASSERT_NE(banner, 0u);
    double px, py;
    ModelToWindow(110 + 90, 145, -800, 800, 600, &px, &py);  // a lit segment of "1"
    EXPECT_EQ(img.At((int)px, (int)py), banner) << "frame " << frame;
  }
}

}  // namespace
