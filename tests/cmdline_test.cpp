// How the command line names a mode and a preview host.
#include <gtest/gtest.h>

#include "clockapp.h"

namespace {

struct OptionCase {
  const char* arg;
  const char* option;
  bool matches;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing parameter with it;
// without it the report would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const OptionCase& c) {
  return os << "'" << c.arg << "' against '" << c.option << "'";
}

class MatchOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(MatchOptionTest, ComparesWholeTextAfterOnePrefix) {
  const OptionCase& c = GetParam();
  // MatchOption returns a BOOL, an int, so the comparison with FALSE turns it into a bool before
  // it meets the expected value.
  EXPECT_EQ(MatchOption(c.arg, c.option) != FALSE, c.matches)
      << "'" << c.arg << "' against '" << c.option << "'";
}

// Only one prefix character goes: "//s" leaves "/s" and "/c:500" leaves "c:500", and neither
// equals its option. Trailing text counts too, so "/s " fails.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchOptionTest,
    ::testing::Values(OptionCase{"s", "s", true}, OptionCase{"/s", "s", true},
                      OptionCase{"-S", "s", true}, OptionCase{"/c", "c", true},
                      OptionCase{"/P", "p", true}, OptionCase{"/c:500", "c", false},
                      OptionCase{"//s", "s", false}, OptionCase{"-/s", "s", false},
                      OptionCase{"/", "s", false}, OptionCase{"", "s", false},
                      OptionCase{"/s", "c", false}, OptionCase{"ss", "s", false},
                      OptionCase{"/s ", "s", false}));

struct HandleCase {
  const char* arg;
  // Zero stands for both an empty and an unreadable argument; InitInstance then opens no preview.
  DWORD handle;
};

std::ostream& operator<<(std::ostream& os, const HandleCase& c) {
  return os << "'" << c.arg << "'";
}

class ParseHandleTest : public ::testing::TestWithParam<HandleCase> {};

TEST_P(ParseHandleTest, ReadsDecimalIn32Bits) {
  EXPECT_EQ(ParseHandleArg(GetParam().arg), GetParam().handle) << GetParam().arg;
}

// Sums wrap modulo 2^32: 4294967796 is 4294967296 + 500 and gives 500, while "-1" is 0 - 1, all
// bits set. "0x1F4" stops at the x, leaving 0.
INSTANTIATE_TEST_SUITE_P(Table, ParseHandleTest,
                         ::testing::Values(HandleCase{"500", 500}, HandleCase{"0x1F4", 0},
                                           HandleCase{"", 0}, HandleCase{"abc", 0},
                                           HandleCase{"  \t42", 42}, HandleCase{"+7", 7},
                                           HandleCase{"12ab", 12}, HandleCase{"-1", 0xFFFFFFFFu},
                                           HandleCase{"2147483648", 0x80000000u},
                                           HandleCase{"4294967295", 0xFFFFFFFFu},
                                           HandleCase{"4294967796", 500},
                                           HandleCase{"99999999999999999999", 1661992959u}));

}  // namespace
