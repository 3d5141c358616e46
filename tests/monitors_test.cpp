// Several monitors: the clock on the primary one, every other one covered
// in black by a window of ours, and input over any of them ends the saver.
#include <gtest/gtest.h>

#include <X11/extensions/Xrandr.h>

#include <thread>

#include "harness.h"

namespace {

using namespace harness;

struct Monitor {
  const char* name;
  int x, y, width, height;
  bool primary;
};

void SetMonitors(Display* dpy, const std::vector<Monitor>& monitors) {
  XRRMonitorInfo* m = XRRAllocateMonitor(dpy, 0);
  m->mwidth = m->mheight = 100;
  for (const Monitor& mon : monitors) {
    m->name = XInternAtom(dpy, mon.name, False);
    m->x = mon.x;
    m->y = mon.y;
    m->width = mon.width;
    m->height = mon.height;
    m->primary = mon.primary;
    XRRSetMonitor(dpy, DefaultRootWindow(dpy), m);
  }
  XFree(m);
  XSync(dpy, False);
}

// A mapped, override-redirect top-level window exactly over the monitor.
Window WindowOver(Display* dpy, const Monitor& mon) {
  for (Window w : TopLevels(dpy)) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, w, &a) && a.override_redirect && a.x == mon.x && a.y == mon.y &&
        a.width == mon.width && a.height == mon.height)
      return w;
  }
  return 0;
}

// Every pixel of the monitor's area of the screen is black.
bool AllBlack(Display* dpy, const Monitor& mon) {
  Image screen = Capture(dpy, DefaultRootWindow(dpy));
  for (int y = mon.y; y < mon.y + mon.height; ++y)
    for (int x = mon.x; x < mon.x + mon.width; ++x)
      if (screen.At(x, y) != 0) return false;
  return true;
}

enum class Input { Key, Click, Motion };

struct LayoutCase {
  const char* name;
  int screenWidth, screenHeight;
  std::vector<Monitor> monitors;  // the primary one first
  Input input;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

class MonitorsTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MonitorsTest, ClockOnThePrimaryOthersBlackAndAnyInputEndsIt) {
  const LayoutCase& c = GetParam();
  Xvfb x(c.screenWidth, c.screenHeight);
  Display* dpy = x.Dpy();
  // A white desktop under everything, which must not show anywhere.
  Window desktop = WhiteDesktop(dpy);
  SetMonitors(dpy, c.monitors);

  Process saver({SaverPath(), "/s"}, SaverEnv(x, "2026-12-15 17:28:39"));
  const Monitor& primary = c.monitors[0];
  Window clock = 0;
  ASSERT_TRUE(WaitFor([&] { return (clock = WindowOver(dpy, primary)) != 0; }, 5000));
  // (The white desktop shows through until the first frame.)
  EXPECT_TRUE(WaitFor([&] { return DecodeFace(Capture(dpy, clock)).digits == "172839"; }, 5000))
      << DecodeFace(Capture(dpy, clock)).digits;

  for (size_t i = 1; i < c.monitors.size(); ++i) {
    const Monitor& mon = c.monitors[i];
    EXPECT_TRUE(WaitFor([&] { return WindowOver(dpy, mon) != 0; }, 5000)) << mon.name;
    EXPECT_TRUE(WaitFor([&] { return AllBlack(dpy, mon); }, 5000)) << mon.name;
  }
  // Input over the last monitor (the pointer's first report there only
  // tells where it rests).
  const Monitor& other = c.monitors.back();
  MovePointer(dpy, other.x + 100, other.y + 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(saver.Running()) << "ended when the pointer came to rest";
  switch (c.input) {
    case Input::Key:
      PressKey(dpy, "a");
      break;
    case Input::Click:
      Click(dpy, 1);
      break;
    case Input::Motion:
      MovePointer(dpy, other.x + 101, other.y + 100);
      break;
  }
  EXPECT_EQ(saver.Wait(3000), std::optional<int>(0));
  // All our windows went with the clock's.
  EXPECT_EQ(TopLevels(dpy), std::vector<Window>{desktop});
  EXPECT_EQ(saver.Stderr(), "");
}

// Two monitors side by side, the right one primary; and three, with one left
// of and one above the primary, so that they lie at negative coordinates
// from its corner. Xvfb lists its whole screen as a monitor too: it overlaps
// the primary one and stays uncovered, or it would hide the clock.
const std::vector<Monitor> kTwo = {{"RIGHT", 640, 0, 640, 480, true},
                                   {"LEFT", 0, 0, 640, 480, false}};
const std::vector<Monitor> kThree = {{"MIDDLE", 640, 480, 640, 480, true},
                                     {"LEFT", 0, 480, 640, 480, false},
                                     {"ABOVE", 640, 0, 640, 480, false}};

INSTANTIATE_TEST_SUITE_P(
    Layouts, MonitorsTest,
    ::testing::Values(LayoutCase{"TwoClick", 1280, 480, kTwo, Input::Click},
                      LayoutCase{"TwoKey", 1280, 480, kTwo, Input::Key},
                      LayoutCase{"ThreeMotion", 1280, 960, kThree, Input::Motion},
                      LayoutCase{"ThreeClick", 1280, 960, kThree, Input::Click}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return p.param.name; });

}  // namespace
