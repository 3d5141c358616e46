// End-to-end scenarios written once against the session interface; each
// test program that runs them names the sessions they apply to
// (INSTANTIATE_TEST_SUITE_P with SessionName).
#ifndef VESMOR_SESSION_TEST_H
#define VESMOR_SESSION_TEST_H

#include <gtest/gtest.h>

#include <string>

#include "session.h"

// The time shows at the screen's size and a key ends the saver with 0 (on
// sessions that can type).
class SessionKeyTest : public ::testing::TestWithParam<harness::SessionKind> {};
// The time shows, and a server that dies ends the saver with 1 and no word
// without the trace.
class SessionLostTest : public ::testing::TestWithParam<harness::SessionKind> {};

// The shown second follows the wall clock's, each change seen soon after its
// boundary and none skipped, however the start falls within a second.
class SessionSecondsTest : public ::testing::TestWithParam<harness::SessionKind> {};

std::string SessionName(const ::testing::TestParamInfo<harness::SessionKind>& p);

#endif
