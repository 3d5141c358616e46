// The tests' main: a failing test prints what the programs it ran wrote to
// standard error (the saver's trace among them), and nothing the tests start
// keeps a shader cache in HOME.
#include <gtest/gtest.h>

#include <cstdlib>

#include "process.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  harness::g_testFailed = [] { return ::testing::Test::HasFailure(); };
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  return RUN_ALL_TESTS();
}
