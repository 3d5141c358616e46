// The scenarios every session runs. On weston 10 (no layer shell) the
// program takes its fullscreen form on a real compositor, its pixman
// renderer showing the surface as drawn; under Wine it is the Windows
// program on the same X server as the X11 session's.
#include "session_test.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "wine.h"

using namespace harness;

namespace {

// The time at the screen's size with nothing over it.
bool ShowsTheTimeOn(const Session& session, std::string* shown) {
  return WaitFor(
      [&] {
        Image img = session.Screen();
        *shown = img.width == 800 && img.height == 600 ? DecodeFace(img).digits : "";
        return ShowsRecentTime(*shown) && SingleColour(img).has_value();
      },
      30000);
}

// Where the Windows build is not made (the sanitizer build), Wine's
// sessions are skipped, as the other Windows tests are.
std::string Skipped(SessionKind kind) {
  return kind == SessionKind::Wine ? NoWindowsBuild(WineScr()) : "";
}

}  // namespace

std::string SessionName(const ::testing::TestParamInfo<SessionKind>& p) { return Name(p.param); }

std::ostream& operator<<(std::ostream& os, SessionInput input) {
  static const char* const kInputs[] = {"Key", "Click", "Motion"};
  return os << kInputs[(int)input];
}

std::string SessionInputName(
    const ::testing::TestParamInfo<std::tuple<SessionKind, SessionInput>>& p) {
  std::ostringstream name;
  name << std::get<0>(p.param) << std::get<1>(p.param);
  return name.str();
}

TEST_P(SessionInputTest, ShowsTheTimeAndTheInputEndsIt) {
  auto [kind, input] = GetParam();
  if (std::string why = Skipped(kind); !why.empty()) GTEST_SKIP() << why;
  std::unique_ptr<Session> session = MakeSession(kind, 800, 600);
  if (input == SessionInput::Motion) {
    ASSERT_TRUE(session->Move(100, 100));
  }
  Process saver(session->Program({"/s"}), session->Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTimeOn(*session, &shown)) << shown;
  switch (input) {
    case SessionInput::Key:
      ASSERT_TRUE(session->Key());
      break;
    case SessionInput::Click:
      ASSERT_TRUE(session->Click());
      break;
    case SessionInput::Motion:
      // The pointer rests where it was before the saver started: nothing
      // moves there, however the window first hears of it (as it comes
      // under the pointer, or at the first report after).
      ASSERT_TRUE(session->Move(100, 100));
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      ASSERT_TRUE(saver.Running()) << "ended when the pointer came to rest";
      ASSERT_TRUE(session->Move(101, 100));
      break;
  }
  EXPECT_EQ(saver.Wait(kInputEndsItMs + session->CloseDelayMs()), 0);
  if (session->StderrIsTheProgramsAlone()) {
    EXPECT_EQ(Troubles(saver.Stderr()), "");
  }
}

TEST_P(SessionSecondsTest, ShownSecondFollowsTheWallClockWhateverTheStart) {
  if (std::string why = Skipped(GetParam()); !why.empty()) GTEST_SKIP() << why;
  std::unique_ptr<Session> session = MakeSession(GetParam(), 800, 600);
  SleepUntilFraction(500);  // the worst start for a timer counted from launch
  Process saver(session->Program({"/s"}), session->Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTimeOn(*session, &shown)) << shown;
  // A sample is timed from when its capture began: the capture's own time
  // is not the program's.
  std::vector<ShownClock> samples = WatchClock([&] { return session->Screen(); }, 4500, 10);
  EXPECT_EQ(SecondsFault(AnalyseSeconds(samples), 4, 150 + session->FrameDelayMs()), "");
}

TEST_P(SessionLostTest, ShowsTheTimeAndTheServersDeathEndsItWithOne) {
  if (std::string why = Skipped(GetParam()); !why.empty()) GTEST_SKIP() << why;
  std::unique_ptr<Session> session = MakeSession(GetParam(), 800, 600);
  std::vector<std::string> env = session->Env();
  env.erase(std::remove(env.begin(), env.end(), "VESMOR_TRACE=1"), env.end());
  Process saver(session->Program({"/s"}), env);
  std::string shown;
  ASSERT_TRUE(ShowsTheTimeOn(*session, &shown)) << shown;
  session->Kill();
  EXPECT_EQ(saver.Wait(2000), 1);
  if (session->StderrIsTheProgramsAlone()) {
    EXPECT_EQ(Troubles(saver.Stderr()), "");
  }
}
