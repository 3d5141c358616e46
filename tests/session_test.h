// End-to-end scenarios written once against the session interface, run on
// every kind of session (tests/sessions/) there is: one table of session and
// input (and monitor layout, where the kind can arrange monitors),
// instantiated in session_test.cpp; a kind that cannot give an input, or
// cannot run here, is skipped, saying why.
#ifndef VESMOR_SESSION_TEST_H
#define VESMOR_SESSION_TEST_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "session.h"

// The time shows at the screen's size and the input ends the saver with 0;
// a motion after the pointer's first report, which only tells where it
// rests.
class SessionInputTest
    : public ::testing::TestWithParam<std::tuple<std::string, harness::SessionInput>> {};
// A command line that names the saver shows the time over the screen, and a
// key ends it with 0; one that names no mode ends with 0 at once, showing
// nothing and saying nothing.
struct SessionMode {
  const char* name;
  std::vector<std::string> args;
  bool saver;
};
std::ostream& operator<<(std::ostream& os, const SessionMode& mode);
class SessionModeTest : public ::testing::TestWithParam<std::tuple<std::string, SessionMode>> {};
// With its clock standing at an instant (far dates, past what some C
// runtimes convert) or on a screen of 16 bits a pixel (drawn in the closest
// format there is), the saver shows that time, and a key ends it.
struct FrozenClock {
  const char* name;
  const char* time;  // UTC, the program's time zone
  const char* digits;
  bool shallow;      // on a screen of 16 bits a pixel
  const char* said;  // the trace's words (the format chosen)
};
std::ostream& operator<<(std::ostream& os, const FrozenClock& c);
class SessionFrozenClockTest
    : public ::testing::TestWithParam<std::tuple<std::string, FrozenClock>> {};
// Over a layout of monitors: the clock on the primary one, every other one
// black; nothing but the user ends it within five seconds, and the clock's
// window is the active one; the pointer coming to rest over the last
// monitor leaves it running, and then the input over it ends it with 0,
// taking every window of its own with it.
class SessionLayoutTest : public ::testing::TestWithParam<
                              std::tuple<std::string, harness::Layout, harness::SessionInput>> {};
// SIGTERM, SIGINT and SIGHUP end the Linux program at once, quietly,
// taking its windows with it.
class SessionSignalTest : public ::testing::TestWithParam<std::tuple<std::string, int>> {};
// The time shows, and a server that dies ends the saver with 1 and no word
// without the trace.
class SessionLostTest : public ::testing::TestWithParam<std::string> {};
// The shown second follows the wall clock's, each change seen soon after its
// boundary and none skipped, however the start falls within a second (on the
// kinds whose screen reads back quickly enough).
class SessionSecondsTest : public ::testing::TestWithParam<std::string> {};

#endif
