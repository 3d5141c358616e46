// Writes the application icon: two 16-colour images, 32 x 32 and 16 x 16,
// each a red numeral 6 inside a one-pixel black frame on a transparent
// ground.   mkicon OUT.ico
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int kBlack = 0;
const int kRed = 9;                // in the standard 16-colour palette
const uint8_t kPalette[16][3] = {  // r, g, b
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// -1 is transparent; rows from the top.
std::vector<std::vector<int>> Picture(int size) {
  std::vector<std::vector<int>> px(size, std::vector<int>(size, -1));
  for (int i = 0; i < size; ++i) px[0][i] = px[size - 1][i] = px[i][0] = px[i][size - 1] = kBlack;
  // The 6: top, left, middle, lower right and bottom bars.
  int t = size / 16 + 1;  // stroke: 3 pixels at 32, 2 at 16
  int left = size * 9 / 32, right = size - left - 1;
  int top = size / 6, bottom = size - top - 1, middle = (top + bottom) / 2;
  auto fill = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) px[y][x] = kRed;
  };
  fill(left, top, right, top + t - 1);
  fill(left, top, left + t - 1, bottom);
  fill(left, middle - t / 2, right, middle - t / 2 + t - 1);
  fill(right - t + 1, middle - t / 2, right, bottom);
  fill(left, bottom - t + 1, right, bottom);
  return px;
}

void Put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>& out, unsigned v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// One image as the icon format keeps it: a bitmap header of double height,
// the palette, the colour rows and the transparency mask, bottom row first.
std::vector<uint8_t> Image(int size) {
  auto px = Picture(size);
  int xorStride = (size / 2 + 3) / 4 * 4, andStride = (size / 8 + 3) / 4 * 4;
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, (unsigned)size);
  Put32(out, (unsigned)size * 2);
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, 0);
  Put32(out, (unsigned)((xorStride + andStride) * size));
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (const auto& c : kPalette) {
    out.push_back(c[2]);
    out.push_back(c[1]);
    out.push_back(c[0]);
    out.push_back(0);
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row((size_t)xorStride, 0);
    for (int x = 0; x < size; ++x) {
      int index = px[y][x] < 0 ? 0 : px[y][x];
      row[(size_t)x / 2] |= (uint8_t)(x % 2 ? index : index << 4);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row((size_t)andStride, 0);
    for (int x = 0; x < size; ++x)
      if (px[y][x] < 0) row[(size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUT.ico\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> images[2] = {Image(32), Image(16)};
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // icon
  Put16(out, 2);
  unsigned offset = 6 + 16 * 2;
  for (int i = 0; i < 2; ++i) {
    int size = i == 0 ? 32 : 16;
    out.push_back((uint8_t)size);
    out.push_back((uint8_t)size);
    out.push_back(16);  // colours
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, (unsigned)images[i].size());
    Put32(out, offset);
    offset += (unsigned)images[i].size();
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  FILE* f = fopen(argv[1], "wb");
  if (!f) return 1;
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  return fclose(f) == 0 && ok ? 0 : 1;
}
