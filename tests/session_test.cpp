// The scenarios every kind of session runs, and the one table of them.
#include "session_test.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "clocks.h"
#include "process.h"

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

// Why the kind cannot run the scenario here, or "".
std::string Skipped(const std::string& name, bool quickScreen = false) {
  const SessionKind& kind = FindSession(name);
  if (std::string why = kind.unavailable(); !why.empty()) return why;
  if (quickScreen && !kind.readsQuickly)
    return name + "'s screen reads back too slowly to watch each second";
  return "";
}

std::string SessionName(const ::testing::TestParamInfo<std::string>& p) { return p.param; }

std::string SessionInputName(
    const ::testing::TestParamInfo<std::tuple<std::string, SessionInput>>& p) {
  std::ostringstream name;
  name << std::get<0>(p.param) << std::get<1>(p.param);
  return name.str();
}

// Every kind with every input.
std::vector<std::tuple<std::string, SessionInput>> EveryInput() {
  std::vector<std::tuple<std::string, SessionInput>> rows;
  for (const std::string& name : SessionNames())
    for (SessionInput input : EverySessionInput()) rows.emplace_back(name, input);
  return rows;
}

}  // namespace

TEST_P(SessionInputTest, ShowsTheTimeAndTheInputEndsIt) {
  auto [kind, input] = GetParam();
  if (std::string why = Skipped(kind); !why.empty()) GTEST_SKIP() << why;
  const std::vector<SessionInput>& inputs = FindSession(kind).inputs;
  if (std::find(inputs.begin(), inputs.end(), input) == inputs.end())
    GTEST_SKIP() << kind << " cannot give this input";
  std::unique_ptr<Session> session = MakeSession(kind, 800, 600);
  if (input == SessionInput::Motion) {
    ASSERT_TRUE(session->Move(100, 100));
  }
  Process saver(session->Program({"/s"}), session->Env());
  std::string shown;
  ASSERT_TRUE(ShowsTheTimeOn(*session, &shown)) << shown;
  if (input == SessionInput::Motion) {
    // The pointer rests where it was before the saver started: nothing
    // moves there, however the window first hears of it (as it comes
    // under the pointer, or at the first report after).
    ASSERT_TRUE(session->Move(100, 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(saver.Running()) << "ended when the pointer came to rest";
    ASSERT_TRUE(session->Move(101, 100));
  } else {
    ASSERT_TRUE(session->Give(input));
  }
  EXPECT_EQ(saver.Wait(kInputEndsItMs + session->CloseDelayMs()), 0);
  if (session->StderrIsTheProgramsAlone()) {
    EXPECT_EQ(Troubles(saver.Stderr()), "");
  }
}

TEST_P(SessionSecondsTest, ShownSecondFollowsTheWallClockWhateverTheStart) {
  if (std::string why = Skipped(GetParam(), true); !why.empty()) GTEST_SKIP() << why;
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

INSTANTIATE_TEST_SUITE_P(Sessions, SessionInputTest, ::testing::ValuesIn(EveryInput()),
                         SessionInputName);
INSTANTIATE_TEST_SUITE_P(Sessions, SessionSecondsTest, ::testing::ValuesIn(SessionNames()),
                         SessionName);
INSTANTIATE_TEST_SUITE_P(Sessions, SessionLostTest, ::testing::ValuesIn(SessionNames()),
                         SessionName);
