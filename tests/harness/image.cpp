/*
 * Reads and writes image files and decodes what a clock's face and banner show in them. Nothing is
 * searched for: ViewScale and the projection say where each segment or glyph must land, and the
 * pixels there are tested. DecodeFace goes through ModelToWindow and Sample, BannerFaults through
 * StartOfBanner and BannerCellMismatches. Throughout, a pixel of 0 is dark and any other value is
 * lit.
 */
#include "image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace harness {

const char kBannerText[] = "This ** FREE ** screensaver is designed by *** vesmor.example ***";

bool Image::WritePng(const std::string& path) const {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32)width;
  image.height = (png_uint_32)height;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb;
  rgb.reserve((size_t)width * height * 3);
  for (uint32_t p : pixels) {
    rgb.push_back((png_byte)(p >> 16));
    rgb.push_back((png_byte)(p >> 8));
    rgb.push_back((png_byte)p);
  }
  // The row stride of 0 tells libpng that the rows are packed without padding.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

Image Image::ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  // Exactly one whitespace byte ends a PPM header. Skipping more would swallow pixel bytes that
  // happen to have a whitespace value.
  in.get();
  std::vector<unsigned char> rgb((size_t)std::max(0, width) * std::max(0, height) * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), (std::streamsize)rgb.size());
  Image img;
  // A file shorter than its header promises sets the stream's fail state, so it too gives an empty
  // image rather than one padded with zeros.
  if (magic != "P6" || max != 255 || !in || rgb.empty()) return img;
  img.width = width;
  img.height = height;
  for (size_t i = 0; i < rgb.size(); i += 3)
    img.pixels.push_back((uint32_t)rgb[i] << 16 | (uint32_t)rgb[i + 1] << 8 | rgb[i + 2]);
  return img;
}

Image Image::ReadPng(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  Image img;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return img;
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer's size from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return img;
  img.width = (int)image.width;
  img.height = (int)image.height;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    img.pixels.push_back((uint32_t)rgb[i] << 16 | (uint32_t)rgb[i + 1] << 8 | rgb[i + 2]);
  return img;
}

// The cotangent of 22.5 degrees is about 2.414, and the second term about 2.012 times the aspect,
// so the width decides below an aspect of about 1.2. A 4:3 window gets 2.414, a square one 2.012.
double ViewScale(int width, int height) {
  double aspect = (double)width / height;
  // The clock's half-width of 355 units, and a margin of 12 % of it, must
  // fit at its depth of 800.
  return std::min(1.0 / std::tan(22.5 * M_PI / 180.0), 800.0 * aspect / (355.0 * 1.12));
}

// Depth must be negative, as the division is by -mz. The model point (355, 100, -800) lands in the
// middle of the window; in one of 800 x 600, the clock's left edge at mx 0 falls near column 78.6.
void ModelToWindow(double mx, double my, double mz, int width, int height, double* px,
                   double* pyFromTop) {
  const double f = ViewScale(width, height);
  double aspect = (double)width / height;
  double ex = mx - 355, ey = my - 100, ez = mz;
  double ndcX = (f / aspect) * ex / -ez;
  double ndcY = f * ey / -ez;
  *px = (ndcX + 1) * width / 2;
  *pyFromTop = height - (ndcY + 1) * height / 2;
}

namespace {

// The look of each digit on a seven-segment display, segments numbered
// upper left, top, upper right, middle, lower right, bottom, lower left.
const char* const kDigitSegments[10] = {"123567", "35",     "23467", "23456",   "1345",
                                        "12456",  "124567", "235",   "1234567", "123456"};
// In the order of the segment numbers above, as model units from the digit's lower left corner.
const double kSegmentCentre[7][2] = {{10, 145}, {50, 190}, {90, 145}, {50, 100},
                                     {90, 55},  {50, 10},  {10, 55}};
// Left edges of the digits. The wider steps, 110 to 250 and 360 to 500, leave room for the
// separators at 220 and 470.
const int kDigitX[6] = {0, 110, 250, 360, 500, 610};

// Lit, dark, or outside the window (-1), judged on a 3 x 3 patch.
int Sample(const Image& img, double mx, double my) {
  double px, py;
  ModelToWindow(mx, my, -800, img.width, img.height, &px, &py);
  int cx = (int)std::floor(px), cy = (int)std::floor(py);
  // The margin of one pixel keeps the whole patch inside the image, since At checks no bounds.
  if (cx < 1 || cy < 1 || cx >= img.width - 1 || cy >= img.height - 1) return -1;
  int lit = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) lit += img.At(cx + dx, cy + dy) != 0;
  // A patch only partly lit gives 2, so that a point on a segment's edge passes for neither lit
  // nor dark.
  return lit == 9 ? 1 : (lit == 0 ? 0 : 2);
}

}  // namespace

Face DecodeFace(const Image& img) {
  Face face;
  for (int d = 0; d < 6; ++d) {
    std::string lit;
    bool outside = false, unclear = false;
    for (int s = 0; s < 7; ++s) {
      int v = Sample(img, kDigitX[d] + kSegmentCentre[s][0], kSegmentCentre[s][1]);
      if (v < 0) outside = true;
      if (v == 2) unclear = true;
      // Segments are added in rising order, as the table's strings are written, so plain
      // comparison works: upper right and lower right lit give "35", the digit 1.
      if (v == 1) lit += (char)('1' + s);
    }
    char c = '?';
    // Outside wins over unclear. A pattern that is clear but matches no digit stays '?'.
    if (outside) {
      c = '-';
    } else if (!unclear) {
      for (int n = 0; n < 10; ++n)
        if (lit == kDigitSegments[n]) c = (char)('0' + n);
    }
    face.digits += c;
  }
  // Separators: a square at the baseline, nothing at mid-height.
  bool ok = true;
  for (double sx : {220.0 + 7.5, 470.0 + 7.5}) {
    ok = ok && Sample(img, sx, 7.5) == 1 && Sample(img, sx, 100) == 0 && Sample(img, sx, 30) == 0;
  }
  face.separatorsAtBaseline = ok;
  return face;
}

std::optional<uint32_t> SingleColour(const Image& img) {
  std::set<uint32_t> colours;
  for (uint32_t p : img.pixels)
    if (p) colours.insert(p);
  if (colours.size() != 1) return std::nullopt;
  return *colours.begin();
}

BannerStart StartOfBanner(int width, int height) {
  const double f = ViewScale(width, height);
  double aspect = (double)width / height;
  // 0.38 is 190 / 500, the line's offset over its depth. In a window of 800 x 600, x is about
  // 124.8 and y about 575.2 from the bottom, which gives column 124 and row 24 from the top.
  double x = (1 - 0.38 * f / aspect) * width / 2;
  double y = (1 + 0.38 * f) * height / 2;
  return BannerStart{(int)std::floor(x), height - 1 - (int)std::floor(y)};
}

std::string BannerFaults(const Image& img, const unsigned char (*font)[13]) {
  BannerStart start = StartOfBanner(img.width, img.height);
  std::string faults;
  for (int i = 0; kBannerText[i]; ++i) {
    bool inside;
    int mismatches = BannerCellMismatches(img, start, kBannerText, i, font, &inside);
    if (mismatches || !inside)
      faults += "character " + std::to_string(i) + ": " + std::to_string(mismatches) +
                " pixels differ" + (inside ? "" : ", not whole inside") + "; ";
  }
  return faults;
}

int BannerCellMismatches(const Image& img, BannerStart s, const char* text, int i,
                         const unsigned char (*font)[13], bool* inside) {
  // The font's table starts at the space, character 32, so text must hold no character below it.
  const unsigned char* glyph = font[(unsigned char)text[i] - 32];
  int mismatches = 0;
  *inside = true;
  for (int r = 0; r < 13; ++r) {
    for (int b = 0; b < 10; ++b) {
      // Each character takes 10 columns, so character 3 starts 30 to the right. Glyph rows run
      // from the bottom up, while image rows run down, hence the minus.
      int x = s.column + 10 * i + b, y = s.row - r;
      bool glyphColumn = b < 8;
      if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
        // Blank columns cut off by the edge do not count against the glyph being whole.
        if (glyphColumn) *inside = false;
        continue;
      }
      // The highest bit is the leftmost pixel. The two columns after the glyph are wanted dark, so
      // stray light there counts as a mismatch.
      bool want = glyphColumn && (glyph[r] & (0x80 >> b));
      mismatches += want != (img.At(x, y) != 0);
    }
  }
  return mismatches;
}

bool AllOf(const Image& img, uint32_t colour) {
  if (img.pixels.empty()) return false;
  for (uint32_t p : img.pixels)
    if (p != colour) return false;
  return true;
}

std::string Describe(const Image& img) {
  std::map<uint32_t, int> counts;
  for (uint32_t p : img.pixels) ++counts[p];
  std::vector<std::pair<int, uint32_t>> byCount;
  for (auto [colour, n] : counts) byCount.push_back({n, colour});
  // Sorting in reverse puts the commonest colour first; colours equally common come with the
  // higher value first.
  std::sort(byCount.rbegin(), byCount.rend());
  std::ostringstream os;
  os << img.width << "x" << img.height << ":";
  for (size_t i = 0; i < byCount.size() && i < 4; ++i)
    os << " " << std::hex << byCount[i].second << std::dec << " x" << byCount[i].first;
  return os.str();
}

}  // namespace harness
