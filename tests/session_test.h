// End-to-end scenarios written once against the session interface, run on
// every kind of session (tests/sessions/) there is: one table of session and
// input (and monitor layout, where the kind can arrange monitors),
// instantiated in session_test.cpp. Each scenario opens through the
// fixture, saying what it needs of the kind; a kind that cannot, or cannot
// run here, is skipped, saying why.
#ifndef VESMOR_SESSION_TEST_H
#define VESMOR_SESSION_TEST_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "fakecompositor.h"
#include "process.h"
#include "session.h"

// What every scenario does first: the session made once the kind can run
// what the scenario needs, the saver started there, the time seen.
class SessionFixture : public ::testing::Test {
 protected:
  // Makes a session of the kind (with one screen of the size, or by the
  // maker given): false, the test skipped saying why, where the kind
  // cannot do what the scenario needs or cannot run here.
  bool Open(const std::string& kind, const std::vector<harness::Can>& needs, int width = 800,
            int height = 600);
  bool Open(
      const std::string& kind, const std::vector<harness::Can>& needs,
      const std::function<std::unique_ptr<harness::Session>(const harness::SessionKind&)>& make,
      int width, int height);
  // The session's environment, with the trace or without it.
  std::vector<std::string> Env(bool trace = true) const;
  // Starts the saver there, with the arguments and the environment.
  harness::Process& Start(const std::vector<std::string>& args = {"/s"});
  harness::Process& Start(const std::vector<std::string>& args,
                          const std::vector<std::string>& env);
  // The saver shows a recent time over the whole screen, in one colour.
  ::testing::AssertionResult ShowsTheTime();
  // The saver said nothing but what is given, where its standard error is
  // its own.
  void ExpectSaid(const std::string& said = "");
  // The kind lists it.
  bool Has(harness::Can what) const;
  void TearDown() override;

  const harness::SessionKind* m_kind = nullptr;
  std::unique_ptr<harness::Session> m_session;
  std::optional<harness::Process> m_saver;
  int m_width = 0, m_height = 0;
};

// The time shows at the screen's size and the input ends the saver with 0;
// a motion after the pointer's first report, which only tells where it
// rests.
class SessionInputTest
    : public SessionFixture,
      public ::testing::WithParamInterface<std::tuple<std::string, harness::SessionInput>> {};
// Where a window hears nothing of a resting pointer until it moves, the
// pointer's first report is a motion: that one only tells where it is, the
// next one ends the saver with 0.
class SessionFirstMotionTest : public SessionFixture,
                               public ::testing::WithParamInterface<std::string> {};
// A command line that names the saver shows the time over the screen, and a
// key ends it with 0; one that names no mode ends with 0 at once, showing
// nothing and saying nothing.
struct SessionMode {
  const char* name;
  std::vector<std::string> args;
  bool saver;
};
std::ostream& operator<<(std::ostream& os, const SessionMode& mode);
class SessionModeTest : public SessionFixture,
                        public ::testing::WithParamInterface<std::tuple<std::string, SessionMode>> {
};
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
    : public SessionFixture,
      public ::testing::WithParamInterface<std::tuple<std::string, FrozenClock>> {};
// Over a layout of monitors: the clock on the primary one, every other one
// black; nothing but the user ends it within five seconds, and the clock's
// window is the active one; the pointer coming to rest over the last
// monitor leaves it running, and then the input over it ends it with 0,
// taking every window of its own with it.
class SessionLayoutTest : public SessionFixture,
                          public ::testing::WithParamInterface<
                              std::tuple<std::string, harness::Layout, harness::SessionInput>> {};
// Monitors that change while the saver runs, the pointer resting over the
// last one: after each change the clock is on the primary monitor and every
// other one is black, and nothing of it ends the saver; the user's input
// then ends it with 0, leaving nothing.
struct MonitorChange {
  const char* name;
  harness::Layout from;
  std::vector<harness::Layout> changes;
  harness::SessionInput end;  // a key or a motion
};
std::ostream& operator<<(std::ostream& os, const MonitorChange& change);
class SessionMonitorsTest
    : public SessionFixture,
      public ::testing::WithParamInterface<std::tuple<std::string, MonitorChange>> {};
// The session locked while the saver runs, its lock screen coming up over
// everything: the saver leaves the screen to the lock within 1.5 s, with 0;
// one started while it is locked ends at the first key typed into the lock
// once the user has been away (where the compositor tells the user's
// activity), so that no clock waits behind the lock;
// unlocked (where the kind can), nothing of either shows.
class SessionLockTest : public SessionFixture, public ::testing::WithParamInterface<std::string> {};
// The idle daemon users run there starts the saver once nobody has touched
// the desk for a second: the time shows, and one saver alone runs (its own
// window coming is not the user back) until a key ends it; the daemon goes
// on, and the saver said nothing.
class SessionIdleTest : public SessionFixture, public ::testing::WithParamInterface<std::string> {};
// SIGTERM, SIGINT and SIGHUP end the Linux program at once, quietly,
// taking its windows with it: the full-screen saver, and the clock in a
// host's window (where the kind lends one).
class SessionSignalTest : public SessionFixture,
                          public ::testing::WithParamInterface<std::tuple<std::string, int, bool>> {
};
// A server that dies at any moment of the start, or once the time shows,
// ends the saver with the code that says what happened: 0 where it was
// gone before the program reached it (no display), else 1; never a crash,
// and no word without the trace.
class SessionLostTest : public SessionFixture,
                        public ::testing::WithParamInterface<std::tuple<std::string, int>> {};
// A server that accepts the connection and never answers (stopped): the
// program gives up at its deadline and ends as without a display, with 0,
// saying so only with the trace.
class SessionSilentTest : public SessionFixture,
                          public ::testing::WithParamInterface<std::tuple<std::string, bool>> {};
// A Wayland display that is none (its compositor gone, or a socket that
// breaks the connection) beside the X server the program runs on: the
// clock runs there, and a key ends it; the reset signal was caught before
// the program connected anywhere (a host may send it at any moment).
struct BrokenWayland {
  const char* name;
  std::optional<harness::Fake> fake;  // none: no socket at all
};
std::ostream& operator<<(std::ostream& os, const BrokenWayland& broken);
class SessionFallbackTest
    : public SessionFixture,
      public ::testing::WithParamInterface<std::tuple<std::string, BrokenWayland>> {};
// The shown second follows the wall clock's, each change seen soon after its
// boundary and none skipped, however the start falls within a second (on the
// kinds whose screen reads back quickly enough).
class SessionSecondsTest : public SessionFixture,
                           public ::testing::WithParamInterface<std::string> {};

#endif
