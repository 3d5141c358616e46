// Several monitors: the clock on the primary one, every other one covered
// in black by a window of ours, and input over any of them ends the saver;
// on Xvfb's RandR 1.5 monitors and on a real server's outputs.
#include <gtest/gtest.h>

#include "harness.h"
#include "layouts.h"

namespace {

using namespace harness;
using namespace layouts;

const char kFrozen[] = "2026-12-15 17:28:39";

bool ShowsFrozenTime(const std::string& digits) { return digits == "172839"; }

class XvfbMonitorsTest : public ::testing::TestWithParam<LayoutCase> {};

// Xvfb lists its whole screen as a monitor too: it overlaps the primary one
// and stays uncovered, or it would hide the clock.
TEST_P(XvfbMonitorsTest, ClockOnThePrimaryOthersBlackAndAnyInputEndsIt) {
  const LayoutCase& c = GetParam();
  int width, height;
  ScreenSize(c.layout, &width, &height);
  Xvfb x(width, height);
  Window desktop = WhiteDesktop(x.Dpy());
  SetXvfbMonitors(x.Dpy(), c.layout);
  Process saver({SaverPath(), "/s"}, SaverEnv(x, kFrozen));
  ExpectSaverOverMonitors(x.Dpy(), saver, c.layout, c.input, desktop, ShowsFrozenTime,
                          [&](Window clock) { return HasXFocus(x.Dpy(), clock); });
  EXPECT_EQ(saver.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, XvfbMonitorsTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& p) {
                           return CaseName(p.param);
                         });

class XorgMonitorsTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(XorgMonitorsTest, ClockOnThePrimaryOthersBlackAndAnyInputEndsIt) {
  const LayoutCase& c = GetParam();
  std::optional<Xorg> x;
  try {
    x.emplace();
  } catch (const XorgUnavailable& e) {
    GTEST_SKIP() << e.what();
  }
  ASSERT_TRUE(x->SetOutputs(Outputs(c.layout)));
  Window desktop = WhiteDesktop(x->Dpy());
  Process saver({SaverPath(), "/s"}, SaverEnv(*x, kFrozen));
  ExpectSaverOverMonitors(x->Dpy(), saver, c.layout, c.input, desktop, ShowsFrozenTime,
                          [&](Window clock) { return HasXFocus(x->Dpy(), clock); });
  EXPECT_EQ(saver.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, XorgMonitorsTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& p) {
                           return CaseName(p.param);
                         });

}  // namespace
