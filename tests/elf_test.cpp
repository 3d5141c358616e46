// The Linux program read as a file: hardened as the distributions' own
// programs are.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "process.h"

namespace {

// Loads an ELF file whole into memory and reads its headers and tables from there, so the tests
// can judge the built launcher and program without running them. The constructor sets the flag
// behind Ok(), which the tests assert before they ask for anything else. The section and segment
// lists are rebuilt from the header on each call, and the dynamic tag, symbol and library lookups
// walk the sections. The parameterized test runs the same hardening checks on both files, and the
// last test compares what each of them links.
class Elf {
 public:
  explicit Elf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    m_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The size is tested first, so the magic and class bytes are read only when a whole header is
    // there. A missing file leaves the data empty and ends here too.
    if (m_data.size() < sizeof(Elf64_Ehdr) || memcmp(m_data.data(), ELFMAG, SELFMAG) != 0 ||
        m_data[EI_CLASS] != ELFCLASS64)
      return;
    m_ok = true;
  }
  bool Ok() const { return m_ok; }
  const Elf64_Ehdr& Header() const { return *At<Elf64_Ehdr>(0); }

  std::vector<Elf64_Phdr> Segments() const {
    std::vector<Elf64_Phdr> out;
    // Entries are stepped by the size the header states. The cast widens the product: 65535 *
    // 65535 would overflow an int.
    for (int i = 0; i < Header().e_phnum; ++i)
      out.push_back(*At<Elf64_Phdr>(Header().e_phoff + (size_t)i * Header().e_phentsize));
    return out;
  }

  std::vector<Elf64_Shdr> Sections() const {
    std::vector<Elf64_Shdr> out;
    for (int i = 0; i < Header().e_shnum; ++i)
      out.push_back(*At<Elf64_Shdr>(Header().e_shoff + (size_t)i * Header().e_shentsize));
    return out;
  }

  // The value of a dynamic tag, 0 when absent.
  uint64_t Dynamic(int64_t tag) const {
    for (const Elf64_Shdr& s : Sections()) {
      if (s.sh_type != SHT_DYNAMIC) continue;
      // A partial entry at the end is ignored: with 16-byte entries in 40 bytes, offsets 0 and 16
      // are read, and 32 is not, since 48 exceeds 40.
      for (size_t o = s.sh_offset; o + sizeof(Elf64_Dyn) <= s.sh_offset + s.sh_size;
           o += sizeof(Elf64_Dyn))
        if (At<Elf64_Dyn>(o)->d_tag == tag) return At<Elf64_Dyn>(o)->d_un.d_val;
    }
    // For the flag tags the callers test, absent thus reads as no bits set.
    return 0;
  }

  std::set<std::string> DynamicSymbols() const {
    std::set<std::string> names;
    std::vector<Elf64_Shdr> sections = Sections();
    for (const Elf64_Shdr& s : sections) {
      if (s.sh_type != SHT_DYNSYM) continue;
      // A symbol table's sh_link is the index of its string table, and st_name is a byte offset
      // into that table, where the name runs to its NUL.
      const Elf64_Shdr& strings = sections[s.sh_link];
      for (size_t o = s.sh_offset; o + sizeof(Elf64_Sym) <= s.sh_offset + s.sh_size;
           o += sizeof(Elf64_Sym))
        names.insert(&m_data[strings.sh_offset + At<Elf64_Sym>(o)->st_name]);
    }
    return names;
  }

  // The libraries it needs, by name.
  std::vector<std::string> Needed() const {
    // Names keep the file's order, which the launcher's exact comparison relies on.
    std::vector<std::string> names;
    std::vector<Elf64_Shdr> sections = Sections();
    for (const Elf64_Shdr& s : sections) {
      if (s.sh_type != SHT_DYNAMIC) continue;
      const Elf64_Shdr& strings = sections[s.sh_link];
      for (size_t o = s.sh_offset; o + sizeof(Elf64_Dyn) <= s.sh_offset + s.sh_size;
           o += sizeof(Elf64_Dyn))
        if (At<Elf64_Dyn>(o)->d_tag == DT_NEEDED)
          names.push_back(&m_data[strings.sh_offset + At<Elf64_Dyn>(o)->d_un.d_val]);
    }
    return names;
  }

 private:
  template <typename T>
  const T* At(size_t offset) const {
    // An offset whose object would run past the end yields this zeroed object instead, so a
    // truncated file gives empty entries. Other pointers point into m_data, which only the
    // constructor fills.
    static const T empty{};
    return offset + sizeof(T) <= m_data.size() ? reinterpret_cast<const T*>(&m_data[offset])
                                               : &empty;
  }
  std::vector<char> m_data;
  bool m_ok = false;
};

// The launcher, which the hosts start, and the program it loads.
std::string ProgramPath() {
  std::string saver = harness::SaverPath();
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0, leaving the bare file name.
  return saver.substr(0, saver.rfind('/') + 1) + "libvesmor.so";
}

class LinuxBuildTest : public ::testing::TestWithParam<bool> {};

TEST_P(LinuxBuildTest, IsHardenedLikeTheDistributionsPrograms) {
  bool launcher = GetParam();
  std::string path = launcher ? harness::SaverPath() : ProgramPath();
  Elf elf(path);
  ASSERT_TRUE(elf.Ok()) << path << " is missing or not a 64-bit ELF file";

  // Position-independent: loaded at a random address.
  EXPECT_EQ(elf.Header().e_type, ET_DYN);
  // A shared library is ET_DYN as well, so only the launcher, an executable, must carry the PIE
  // flag.
  if (launcher) {
    EXPECT_TRUE(elf.Dynamic(DT_FLAGS_1) & DF_1_PIE) << "PIE";
  }

  // Full RELRO: relocations made read-only after they are all bound at start.
  bool relro = false, stack = false, execStack = true;
  for (const Elf64_Phdr& p : elf.Segments()) {
    relro = relro || p.p_type == PT_GNU_RELRO;
    if (p.p_type == PT_GNU_STACK) {
      stack = true;
      // execStack starts true and stack false, so a file without this segment fails the check
      // below.
      execStack = (p.p_flags & PF_X) != 0;
    }
  }
  EXPECT_TRUE(relro) << "RELRO";
  // Immediate binding may be recorded under either tag, so one is enough.
  EXPECT_TRUE((elf.Dynamic(DT_FLAGS) & DF_BIND_NOW) || (elf.Dynamic(DT_FLAGS_1) & DF_1_NOW))
      << "immediate binding";
  EXPECT_TRUE(stack && !execStack) << "non-executable stack";

  // The stack protector's check and the fortified forms of C library calls.
  std::set<std::string> symbols = elf.DynamicSymbols();
  EXPECT_TRUE(symbols.count("__stack_chk_fail")) << "stack protector";
  // One name such as __memcpy_chk is enough; the length test demands at least one character
  // between the prefix and the suffix.
  bool fortified = false;
  for (const std::string& name : symbols)
    fortified =
        fortified || (name.size() > 6 && name.compare(0, 2, "__") == 0 &&
                      name.compare(name.size() - 4, 4, "_chk") == 0 && name != "__stack_chk_fail");
  EXPECT_TRUE(fortified) << "_FORTIFY_SOURCE";
}

INSTANTIATE_TEST_SUITE_P(Files, LinuxBuildTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return std::string(p.param ? "Launcher" : "Program");
                         });

// The launcher loads nothing but the C runtime before it holds the hosts'
// reset signal; the program it loads links the window systems' libraries.
TEST(LinuxBuild, TheLauncherLinksTheCRuntimeAlone) {
  Elf launcher(harness::SaverPath()), program(ProgramPath());
  ASSERT_TRUE(launcher.Ok() && program.Ok());
  // The whole list must match, so one more library in the launcher fails here, while the program
  // may link others besides the two sought.
  EXPECT_EQ(launcher.Needed(), std::vector<std::string>{"libc.so.6"});
  std::vector<std::string> libraries = program.Needed();
  EXPECT_NE(std::find(libraries.begin(), libraries.end(), "libX11.so.6"), libraries.end());
  EXPECT_NE(std::find(libraries.begin(), libraries.end(), "libwayland-client.so.0"),
            libraries.end());
}

}  // namespace
