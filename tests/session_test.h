// End-to-end scenarios written once against the session interface; each
// test program that runs them names the sessions they apply to
// (INSTANTIATE_TEST_SUITE_P with SessionName).
#ifndef VESMOR_SESSION_TEST_H
#define VESMOR_SESSION_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "session.h"

enum class SessionInput { Key, Click, Motion };
std::ostream& operator<<(std::ostream& os, SessionInput input);

// The time shows at the screen's size and the input ends the saver with 0
// (run on the sessions that can give it); a motion after the pointer's
// first report, which only tells where it rests.
class SessionInputTest
    : public ::testing::TestWithParam<std::tuple<harness::SessionKind, SessionInput>> {};
// The time shows, and a server that dies ends the saver with 1 and no word
// without the trace.
class SessionLostTest : public ::testing::TestWithParam<harness::SessionKind> {};

// The shown second follows the wall clock's, each change seen soon after its
// boundary and none skipped, however the start falls within a second.
class SessionSecondsTest : public ::testing::TestWithParam<harness::SessionKind> {};

std::string SessionName(const ::testing::TestParamInfo<harness::SessionKind>& p);
std::string SessionInputName(
    const ::testing::TestParamInfo<std::tuple<harness::SessionKind, SessionInput>>& p);

#endif
