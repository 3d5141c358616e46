// Test harness: images read back, and what the clock's face and banner
// show in them, from where the saver's view puts each.
#ifndef VESMOR_TESTS_IMAGE_H
#define VESMOR_TESTS_IMAGE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harness {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, rows from the top
  uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x]; }
  bool WritePng(const std::string& path) const;
  // The PNG or binary PPM file's pixels; empty when it cannot be read.
  static Image ReadPng(const std::string& path);
  static Image ReadPpm(const std::string& path);
};

// A rectangle of a window, in its coordinates.
struct Area {
  int x, y, width, height;
};

// The view's scale, the cotangent of half its vertical angle: that of 45
// degrees, or where the window is too narrow for the clock (710 units wide
// at depth 800, and a margin of 42.6 units on each side), the least that
// holds it.
double ViewScale(int width, int height);

// Where a point of the clock's model lands in a window of this size, with
// the view the saver sets up (the perspective above, clock plane at depth
// 800, translated by (-355, -100)).
void ModelToWindow(double mx, double my, double mz, int width, int height, double* px,
                   double* pyFromTop);

struct Face {
  std::string digits;  // six characters, '?' where a digit does not decode
  bool separatorsAtBaseline = false;
};
// Reads the six digits segment by segment; a digit whose centre lies
// outside the window reads as '-'.
Face DecodeFace(const Image& img);

// The one colour of all lit pixels, or nullopt when there are none or
// more than one.
std::optional<uint32_t> SingleColour(const Image& img);
// Every pixel of the image is of the colour (false for an empty image).
bool AllOf(const Image& img, uint32_t colour);
// The image's size and its commonest colours, for a failure's message.
std::string Describe(const Image& img);

// The credit line the saver is expected to show.
extern const char kBannerText[];

// Where the banner's first glyph has its lowest-left pixel (row from the
// top) in a window of this size: the line starts at (-190, 190, -500)
// under the same view.
struct BannerStart {
  int column;
  int row;
};
BannerStart StartOfBanner(int width, int height);

// Compares character i of text (its glyph from font, and the two blank
// columns after it) with the image, over the part inside it. Returns the
// number of pixels that differ; *inside tells whether the glyph was wholly
// inside the image.
int BannerCellMismatches(const Image& img, BannerStart s, const char* text, int i,
                         const unsigned char (*font)[13], bool* inside);
// The banner's characters that do not show whole, glyph by glyph, where the
// view puts the line in an image of the window's size ("character 3: 5
// pixels differ", ...); empty when every one does.
std::string BannerFaults(const Image& img, const unsigned char (*font)[13]);

}  // namespace harness

#endif
