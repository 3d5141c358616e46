// The scenarios every session runs. On weston 10 (no layer shell) the
// program takes its fullscreen form on a real compositor, its pixman
// renderer showing the surface as drawn; under Wine it is the Windows
// program on the same X server as the X11 session's.
#include "session_test.h"

#include <algorithm>
#include <memory>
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

std::string SessionName(const ::testing::TestParamInfo<SessionKind>& p) {
  static const char* const kNames[] = {"X11", "Sway", "Weston", "Kwin", "Wine"};
  return kNames[(int)p.param];
}

TEST_P(SessionKeyTest, ShowsTheTimeAndAKeyEndsIt) {
  if (std::string why = Skipped(GetParam()); !why.empty()) GTEST_SKIP() << why;
  std::unique_ptr<Session> session = MakeSession(GetParam(), 800, 600);
  Process saver(session->Program({"/s"}), session->Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTimeOn(*session, &shown)) << shown;
  ASSERT_TRUE(session->Key());
  EXPECT_EQ(saver.Wait(kInputEndsItMs), 0);
  EXPECT_EQ(saver.Stderr(), "");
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
  // Under Wine, Wine's own Xlib says that the connection broke: the Windows
  // program has no say in that.
  if (GetParam() != SessionKind::Wine) {
    EXPECT_EQ(saver.Stderr(), "");
  }
}
