// The program beside Wayland displays that are none: fake compositors'
// sockets, environments that name no usable one, and a session whose
// X server is chosen over the compositor.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "clocks.h"
#include "fakecompositor.h"
#include "image.h"
#include "process.h"
#include "sway.h"
#include "xserver.h"

using namespace harness;

namespace {

struct FakeCase {
  const char* name;
  Fake how;
  bool trace;
};

std::ostream& operator<<(std::ostream& os, const FakeCase& c) { return os << c.name; }

class WaylandFakeCompositorTest : public ::testing::TestWithParam<FakeCase> {};

// A compositor that does not answer in time (half a message header), or
// breaks the connection before it is set up, is as good as none: 0 (at the
// deadline, or at once), silent unless tracing. (One that never answers at
// all is a stopped compositor's rows of SessionSilentTest.)
TEST_P(WaylandFakeCompositorTest, IsNoDisplay) {
  const FakeCase& c = GetParam();
  TempDir run;
  FakeCompositor fake(run.Path(), c.how);
  std::vector<std::string> env = BaseEnv();
  env.insert(env.end(), {"XDG_RUNTIME_DIR=" + run.Path(), "WAYLAND_DISPLAY=wayland-fake"});
  if (c.trace) env.push_back("VESMOR_TRACE=1");
  Process saver(SaverCommand(), env);
  // The deadline is 5 s; a generous margin for a loaded machine.
  bool silent = c.how == Fake::HalfHeader;
  EXPECT_EQ(saver.Wait(silent ? 8000 : 3000), 0);
  if (c.trace)
    EXPECT_NE(saver.Stderr().find(silent ? "did not answer" : "broke the connection"),
              std::string::npos)
        << saver.Stderr();
  else
    EXPECT_EQ(Troubles(saver.Stderr()), "");
}

INSTANTIATE_TEST_SUITE_P(Sockets, WaylandFakeCompositorTest,
                         ::testing::Values(FakeCase{"HalfHeader", Fake::HalfHeader, false},
                                           FakeCase{"HalfHeaderTraced", Fake::HalfHeader, true},
                                           FakeCase{"ProtocolError", Fake::ProtocolError, false},
                                           FakeCase{"ProtocolErrorTraced", Fake::ProtocolError,
                                                    true},
                                           FakeCase{"Garbage", Fake::Garbage, false},
                                           FakeCase{"ClosesTraced", Fake::Closes, true}),
                         [](const ::testing::TestParamInfo<FakeCase>& p) { return p.param.name; });

// VESMOR_BACKEND=x11 in a sway session (no Xwayland) with $DISPLAY naming
// an X server: the clock runs there, sway shows nothing of it.
TEST(WindowSystemChosen, X11InAWaylandSession) {
  Sway sway(800, 600);
  Xvfb x(640, 480);
  std::vector<std::string> env = sway.Env();
  env.insert(env.end(), {"DISPLAY=" + x.Name(), "VESMOR_BACKEND=x11"});
  Process saver(SaverCommand(), env);
  Window w = WaitForSaverWindow(x.Dpy(), 640, 480, 10000);
  ASSERT_NE(w, 0u) << "no clock on the X server; " << saver.Stderr();
  EXPECT_TRUE(ShowsRecentTime(DecodeFace(Capture(x.Dpy(), w)).digits));
  EXPECT_TRUE(ShowsTheDesktop(sway.Shot("HEADLESS-1"))) << Describe(sway.Shot("HEADLESS-1"));
  PressKey(x.Dpy(), "a");
  EXPECT_EQ(saver.Wait(kInputEndsItMs), std::optional<int>(0));
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

// Environments that name no usable compositor: it ends at once with 0,
// and libwayland's own complaints stay out of sight without the trace.
struct BadEnvironment {
  const char* name;
  std::vector<std::string> env;
};

std::ostream& operator<<(std::ostream& os, const BadEnvironment& c) { return os << c.name; }

class WaylandBadEnvironmentTest : public ::testing::TestWithParam<BadEnvironment> {};

TEST_P(WaylandBadEnvironmentTest, EndsSilently) {
  TempDir run;
  std::vector<std::string> env = BaseEnv();
  for (const std::string& v : GetParam().env)
    env.push_back(v == "XDG_RUNTIME_DIR" ? "XDG_RUNTIME_DIR=" + run.Path() : v);
  Process saver(SaverCommand(), env);
  EXPECT_EQ(saver.Wait(3000), 0);
  EXPECT_EQ(Troubles(saver.Stderr()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, WaylandBadEnvironmentTest,
    ::testing::Values(
        BadEnvironment{"LongName",
                       {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY=" + std::string(5000, 'w')}},
        BadEnvironment{"NoRuntimeFolder", {"WAYLAND_DISPLAY=wayland-0"}},
        BadEnvironment{"NoSocket", {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY=wayland-none"}}),
    [](const ::testing::TestParamInfo<BadEnvironment>& p) { return p.param.name; });

}  // namespace
