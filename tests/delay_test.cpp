// The clock timer's aim: just past the next whole second of the wall clock.
#include <gtest/gtest.h>

#include "drawwnd.h"

namespace {

// A whole second, in the system time's 100 ns units.
const ULONGLONG kSecond = 10000000;
const ULONGLONG kBoundary = 13410000000ULL * kSecond;

struct DelayCase {
  const char* name;
  ULONGLONG now;
  UINT margin;
  UINT delay;
};

std::ostream& operator<<(std::ostream& os, const DelayCase& c) { return os << c.name; }

class DelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayTest, AimsJustPastTheNextBoundary) {
  const DelayCase& c = GetParam();
  EXPECT_EQ(DelayToNextSecond(c.now, c.margin), c.delay);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, DelayTest,
    ::testing::Values(
        // On a boundary: that second has just begun and is drawn; aim at the next.
        DelayCase{"OnABoundary", kBoundary, 5, 1005},
        DelayCase{"HundredNanosecondsAfter", kBoundary + 1, 5, 1005},
        DelayCase{"OneMillisecondAfter", kBoundary + 10000, 5, 1004},
        DelayCase{"HalfASecondAfter", kBoundary + kSecond / 2, 5, 505},
        // Just before one: never aim before it, however close.
        DelayCase{"HundredNanosecondsBefore", kBoundary - 1, 5, 6},
        DelayCase{"HalfAMillisecondBefore", kBoundary - 5000, 5, 6},
        // A clock set back an hour: the aim depends on the reading alone.
        DelayCase{"ClockSetBackAnHour", kBoundary - 3600 * kSecond + kSecond / 4, 5, 755},
        DelayCase{"NoMargin", kBoundary + kSecond / 4, 0, 750},
        DelayCase{"WindowsTickMargin", kBoundary + kSecond / 4, 17, 767}),
    [](const ::testing::TestParamInfo<DelayCase>& p) { return p.param.name; });

}  // namespace
