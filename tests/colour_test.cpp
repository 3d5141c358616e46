// The colour generator's sequence from known seeds.
#include <gtest/gtest.h>

#include "drawwnd.h"

namespace {

TEST(ColourGenerator, FirstDrawsFromSeedOne) {
  SeedColour(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int value : expected) EXPECT_EQ(NextColour(), value);
}

}  // namespace
