// End-to-end scenarios written once against the session interface, run on
// every kind of session (tests/sessions/) there is: one table of session and
// input, instantiated in session_test.cpp; a kind that cannot give an input,
// or cannot run here, is skipped, saying why.
#ifndef VESMOR_SESSION_TEST_H
#define VESMOR_SESSION_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "session.h"

// The time shows at the screen's size and the input ends the saver with 0;
// a motion after the pointer's first report, which only tells where it
// rests.
class SessionInputTest
    : public ::testing::TestWithParam<std::tuple<std::string, harness::SessionInput>> {};
// The time shows, and a server that dies ends the saver with 1 and no word
// without the trace.
class SessionLostTest : public ::testing::TestWithParam<std::string> {};
// The shown second follows the wall clock's, each change seen soon after its
// boundary and none skipped, however the start falls within a second (on the
// kinds whose screen reads back quickly enough).
class SessionSecondsTest : public ::testing::TestWithParam<std::string> {};

#endif
