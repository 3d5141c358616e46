// The Windows build read as a file: what it imports, how it is hardened and
// what resources it carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include <vector>
#include "process.h"

namespace {

// Checks the Windows build by parsing its bytes, without running it, and checks the icon by
// generating it again. One class loads the whole file and walks its headers on construction; the
// two build tests assert that this succeeded before they query it. Queries turn in-memory
// addresses into file offsets through the section table gathered at load. The string helper builds
// on the resource lookup. The icon test stands apart: it compares the generator's output with the
// committed file, then decodes its pixels.
std::string WindowsScr() { return std::string(VESMOR_WINDOWS_DIR) + "/vesmor.scr"; }

// Holds the file's bytes and a few offsets into them. Ok() turns true only when both signatures
// matched and the section table was read, so check it before trusting the other answers.
class Pe {
 public:
  explicit Pe(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    m_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (m_data.size() < 0x40 || U16(0) != 0x5A4D) return;
    m_pe = U32(0x3C);
    if (U32(m_pe) != 0x4550) return;
    // The optional header follows the 4-byte signature and the 20-byte file header. Its own
    // length, read below, leads on to the section table.
    m_opt = m_pe + 24;
    unsigned nSections = U16(m_pe + 6);
    size_t sections = m_opt + U16(m_pe + 20);
    for (unsigned i = 0; i < nSections; ++i) {
      size_t s = sections + 40 * i;
      // Address, extent and file position. The larger of the virtual and raw sizes is kept, since
      // either may exceed the other through padding or zero-filled data.
      m_sections.push_back({U32(s + 12), std::max(U32(s + 8), U32(s + 16)), U32(s + 20)});
      m_sectionNames.push_back(SectionName(s));
    }
    m_ok = true;
  }

  bool Ok() const { return m_ok; }
  unsigned Machine() const { return U16(m_pe + 4); }
  unsigned Magic() const { return U16(m_opt); }
  unsigned Subsystem() const { return U16(m_opt + 68); }
  unsigned DllCharacteristics() const { return U16(m_opt + 70); }
  uint32_t TimeDateStamp() const { return U32(m_pe + 8); }
  const std::vector<std::string>& SectionNames() const { return m_sectionNames; }
  size_t Size() const { return m_data.size(); }
  bool Contains(const std::string& text) const {
    return std::search(m_data.begin(), m_data.end(), text.begin(), text.end()) != m_data.end();
  }

  std::set<std::string> Imports() const {
    std::set<std::string> names;
    uint32_t rva = Directory(1);
    // Import descriptors are 20 bytes each, with the DLL name's address at 12. A zero name ends
    // the table, and a missing directory gives offset 0, which ends the loop at once.
    for (size_t d = Offset(rva); d && U32(d + 12); d += 20)
      names.insert(Upper(Str(Offset(U32(d + 12)))));
    return names;
  }

  // The data of resource type/id (first language), empty when absent.
  std::vector<uint8_t> Resource(uint32_t type, uint32_t id) const {
    size_t root = Offset(Directory(2));
    if (!root) return {};
    // The tree has three levels: type, id, language. Entry's 0 for "not found" is passed down, so
    // a gap at any level ends in the empty result.
    size_t byType = Entry(root, root, type);
    size_t byId = byType ? Entry(root, byType, id) : 0;
    size_t byLang = byId ? Entry(root, byId, UINT32_MAX) : 0;
    if (!byLang) return {};
    // Offsets inside the tree count from its root, but the data entry holds an image address,
    // hence the trip through Offset.
    size_t data = Offset(U32(byLang));
    return std::vector<uint8_t>(m_data.begin() + (long)data,
                                m_data.begin() + (long)(data + U32(byLang + 4)));
  }

 private:
  struct Section {
    uint32_t rva, size, raw;
  };

  // 112 is where the directories start in a PE32+ optional header; each takes 8 bytes, address
  // first.
  uint32_t Directory(int n) const { return U32(m_opt + 112 + 8 * n); }

  // Eight bytes, or "/N": offset N into the string table after the symbols
  // (how long names such as .debug_info are written).
  std::string SectionName(size_t s) const {
    // A name of exactly eight characters has no terminating zero, so the length must be capped.
    std::string name(&m_data[s], strnlen(&m_data[s], 8));
    if (name.size() > 1 && name[0] == '/') {
      // Symbol records are 18 bytes each and the string table comes right after them.
      size_t strings = U32(m_pe + 12) + 18 * (size_t)U32(m_pe + 16);
      size_t at = strings + (size_t)atol(name.c_str() + 1);
      if (U32(m_pe + 12) && at < m_data.size()) name = Str(at);
    }
    return name;
  }

  // Address to file position: with a section at 0x3000 stored at 0x1800, 0x3010 becomes 0x1810. 0
  // can mean "nowhere" because the file's own header sits there.
  size_t Offset(uint32_t rva) const {
    for (const Section& s : m_sections)
      if (rva >= s.rva && rva < s.rva + s.size) return rva - s.rva + s.raw;
    return 0;
  }

  // The entry named id in a resource directory (any, for UINT32_MAX); the
  // offset of the subdirectory or of the data entry.
  size_t Entry(size_t root, size_t dir, uint32_t id) const {
    // Named entries and numbered ones are counted separately but stored in one run.
    unsigned n = U16(dir + 12) + U16(dir + 14);
    for (unsigned i = 0; i < n; ++i) {
      size_t e = dir + 16 + 8 * i;
      if (id != UINT32_MAX && U32(e) != id) continue;
      uint32_t to = U32(e + 4);
      // The top bit only marks a subdirectory; the rest is the offset from the root.
      return root + (to & 0x7FFFFFFF);
    }
    return 0;
  }

  // Little-endian. Reading past the end yields 0 instead of touching memory outside the buffer.
  unsigned U16(size_t o) const {
    return o + 2 <= m_data.size() ? (unsigned)(uint8_t)m_data[o] | (uint8_t)m_data[o + 1] << 8 : 0;
  }
  uint32_t U32(size_t o) const { return U16(o) | (uint32_t)U16(o + 2) << 16; }
  std::string Str(size_t o) const { return o ? std::string(&m_data[o]) : ""; }
  static std::string Upper(std::string s) {
    for (char& c : s) c = (char)toupper((unsigned char)c);
    return s;
  }

  std::vector<char> m_data;
  size_t m_pe = 0, m_opt = 0;
  std::vector<Section> m_sections;
  std::vector<std::string> m_sectionNames;
  bool m_ok = false;
};

TEST(WindowsBuild, IsA64BitGuiProgramHardenedAndSelfContained) {
  if (std::string why = harness::NoWindowsBuild(WindowsScr()); !why.empty()) GTEST_SKIP() << why;
  Pe pe(WindowsScr());
  ASSERT_TRUE(pe.Ok()) << WindowsScr() << " is missing or not a PE file";
  EXPECT_EQ(pe.Machine(), 0x8664u);  // x86-64
  EXPECT_EQ(pe.Magic(), 0x20Bu);     // PE32+
  EXPECT_EQ(pe.Subsystem(), 2u);     // Windows GUI
  unsigned flags = pe.DllCharacteristics();
  EXPECT_TRUE(flags & 0x0040) << "ASLR (dynamic base)";
  EXPECT_TRUE(flags & 0x0100) << "DEP (NX compatible)";
  EXPECT_TRUE(flags & 0x0020) << "high-entropy ASLR";

  const std::set<std::string> everyWindowsHasThem = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL",
                                                     "OPENGL32.DLL", "GLU32.DLL",  "MSVCRT.DLL",
                                                     "ADVAPI32.DLL"};
  std::set<std::string> imports = pe.Imports();
  EXPECT_TRUE(imports.count("OPENGL32.DLL"));
  EXPECT_TRUE(imports.count("USER32.DLL"));
  // Any import outside the list fails, so a newly needed runtime DLL shows up here by name.
  for (const std::string& dll : imports) EXPECT_TRUE(everyWindowsHasThem.count(dll)) << dll;

  // The stack protector's check, linked in from the static runtime, says
  // this when a canary is found overwritten.
  EXPECT_TRUE(pe.Contains("stack smashing detected")) << "no stack protector";
  // Finding the prefix at position 0 means the name starts with it. This relies on SectionName
  // having resolved the long "/N" forms.
  for (const std::string& name : pe.SectionNames())
    EXPECT_NE(name.rfind(".debug", 0), 0u) << "debug section " << name;
  EXPECT_EQ(pe.TimeDateStamp(), 0u) << "a time stamp makes every build differ";
  printf("vesmor.scr for Windows: %zu bytes\n", pe.Size());
  EXPECT_LT(pe.Size(), 256u * 1024) << "the README says under 256 KiB";
}

// Id 128 is in block 9 and 57344 in block 3585, both at position 0. An absent block or a position
// past its end gives an empty string.
std::u16string StringResource(const Pe& pe, unsigned id) {
  // Strings come in blocks of 16, each a length and UTF-16 characters.
  std::vector<uint8_t> block = pe.Resource(6, id / 16 + 1);
  size_t o = 0;
  // Steps over the strings before the wanted one: the length counts 16-bit units, so a
  // six-character string takes 2 + 12 = 14 bytes.
  for (unsigned i = 0; i < id % 16 && o + 2 <= block.size(); ++i)
    o += 2 + 2 * (block[o] | block[o + 1] << 8);
  if (o + 2 > block.size()) return u"";
  unsigned n = block[o] | block[o + 1] << 8;
  std::u16string s;
  for (unsigned i = 0; i < n && o + 4 + 2 * i <= block.size(); ++i)
    s += (char16_t)(block[o + 2 + 2 * i] | block[o + 3 + 2 * i] << 8);
  return s;
}

TEST(WindowsBuild, CarriesTitleIconVersionAndDpiAwareManifest) {
  if (std::string why = harness::NoWindowsBuild(WindowsScr()); !why.empty()) GTEST_SKIP() << why;
  Pe pe(WindowsScr());
  ASSERT_TRUE(pe.Ok());
  EXPECT_TRUE(StringResource(pe, 128) == u"vesmor");
  EXPECT_TRUE(StringResource(pe, 57344) == u"vesmor");

  // Icon group 128: two 16-colour images, 32 x 32 and 16 x 16.
  std::vector<uint8_t> group = pe.Resource(14, 128);
  // A 6-byte header and two 14-byte entries: 34 bytes at least, which the indexing below depends
  // on.
  ASSERT_GE(group.size(), 6u + 2 * 14);
  ASSERT_EQ(group[4], 2);
  // A set, so the images may come in either order, while two of the same size would fail.
  std::set<int> sizes;
  for (int i = 0; i < 2; ++i) {
    const uint8_t* e = &group[6 + 14 * i];
    sizes.insert(e[0]);
    EXPECT_EQ(e[2], 16) << "colours";
    EXPECT_EQ(e[6], 4) << "bits per pixel";
    unsigned imageId = e[12] | e[13] << 8;
    EXPECT_FALSE(pe.Resource(3, imageId).empty());
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 32}));

  // The version record's fixed part: file and product version 1.0.0.1.
  std::vector<uint8_t> version = pe.Resource(16, 1);
  const uint8_t sig[] = {0xBD, 0x04, 0xEF, 0xFE};
  // The fixed part follows a header and a text key, so it is found by its signature 0xFEEF04BD,
  // stored low byte first.
  auto at = std::search(version.begin(), version.end(), sig, sig + 4);
  ASSERT_NE(at, version.end());
  size_t f = (size_t)(at - version.begin());
  auto u32 = [&](size_t o) {
    return (uint32_t)(version[o] | version[o + 1] << 8 | version[o + 2] << 16 |
                      version[o + 3] << 24);
  };
  EXPECT_EQ(u32(f + 8), 0x00010000u);   // file version 1.0
  EXPECT_EQ(u32(f + 12), 0x00000001u);  // .0.1
  EXPECT_EQ(u32(f + 16), 0x00010000u);  // product version 1.0
  EXPECT_EQ(u32(f + 20), 0x00000001u);  // .0.1

  std::vector<uint8_t> manifest = pe.Resource(24, 1);
  std::string text(manifest.begin(), manifest.end());
  EXPECT_NE(text.find("<dpiAware"), std::string::npos);
  EXPECT_NE(text.find("PerMonitorV2"), std::string::npos);
}

TEST(Icon, GeneratorWritesTheCommittedIcon) {
  harness::TempDir dir;
  std::string out = dir.Path() + "/vesmor.ico";
  ASSERT_EQ(system((std::string(VESMOR_MKICON) + " " + out).c_str()), 0);
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::vector<char> made = read(out), committed = read(VESMOR_ICON);
  // A file that cannot be opened reads as empty, so two missing files would otherwise compare
  // equal.
  ASSERT_FALSE(made.empty());
  EXPECT_TRUE(made == committed) << "res/vesmor.ico is not what tools/mkicon.cpp writes";

  // Each image: black opaque frame, transparent ground, red pixels inside.
  const uint8_t* d = reinterpret_cast<const uint8_t*>(made.data());
  for (int i = 0; i < 2; ++i) {
    // In the icon file a 6-byte header precedes 16-byte entries; the width is an entry's first
    // byte and the image offset starts at its byte 12.
    int size = d[6 + 16 * i];
    size_t off = d[18 + 16 * i] | d[19 + 16 * i] << 8;
    // The 40-byte bitmap header comes first, then 16 palette entries of 4 bytes, then the colour
    // rows and the mask rows.
    const uint8_t* palette = d + off + 40;
    const uint8_t* colours = palette + 64;
    // Rows are padded to 4 bytes. At width 16, colours take 8 bytes a row, and the mask's 2 bytes
    // grow to 4.
    int xorStride = (size / 2 + 3) / 4 * 4, andStride = (size / 8 + 3) / 4 * 4;
    const uint8_t* mask = colours + xorStride * size;
    auto pixel = [&](int x, int yTop, bool* transparent) {
      // Bitmap rows are stored bottom up.
      int y = size - 1 - yTop;
      *transparent = (mask[y * andStride + x / 8] >> (7 - x % 8)) & 1;
      // Two pixels share a byte, the left one in the high half.
      int index = x % 2 ? colours[y * xorStride + x / 2] & 15 : colours[y * xorStride + x / 2] >> 4;
      const uint8_t* q = palette + 4 * index;
      return (uint32_t)(q[2] << 16 | q[1] << 8 | q[0]);
    };
    bool t;
    for (int k = 0; k < size; ++k) {
      // The four edges, walked together, corners included.
      for (auto [x, y] : {std::pair{k, 0}, {k, size - 1}, {0, k}, {size - 1, k}}) {
        EXPECT_EQ(pixel(x, y, &t), 0u);
        EXPECT_FALSE(t);
      }
    }
    pixel(1, 1, &t);
    EXPECT_TRUE(t) << "ground";
    int red = 0;
    for (int y = 1; y < size - 1; ++y)
      for (int x = 1; x < size - 1; ++x) red += pixel(x, y, &t) == 0xFF0000 && !t;
    // The interior needs more than 64 opaque pure red pixels at size 32, and more than 32 at size
    // 16.
    EXPECT_GT(red, size * 2) << size;
  }
}

}  // namespace
