// Monitors that change under the saver, as only X11 changes them: Xvfb's
// RandR 1.5 monitors, monitors set as it starts, and a real server's outputs
// changing at random for a while. The clock follows the primary one, every
// other one is covered in black, and nothing of it ends the saver. (Fixed
// layouts and the common changes are the session scenarios'.)
#include <gtest/gtest.h>

#include "clocks.h"
#include "image.h"
#include "process.h"
#include "x11_session.h"
#include "xserver.h"

#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

using namespace harness;

const char kFrozen[] = "2026-12-15 17:28:39";

bool ShowsFrozenTime(const std::string& digits) { return digits == "172839"; }

// Xvfb's RandR 1.5 monitors, set and deleted while it runs (a real server's
// outputs changing are the session scenarios').
TEST(DisplayChange, MonitorListChangesAreFollowed) {
  Xvfb x(1280, 480);
  Display* dpy = x.Dpy();
  Window desktop = WhiteDesktop(dpy);
  Process saver({SaverPath(), "/s"}, SaverEnv(x, kFrozen));
  ASSERT_NE(WaitForSaverWindow(dpy, 1280, 480, 5000), 0u);

  // Two monitors appear, the right one primary.
  SetXvfbMonitors(dpy, kTwoMonitors);
  const Monitor& right = kTwoMonitors.monitors[0];
  const Monitor& left = kTwoMonitors.monitors[1];
  Window clock = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        return (clock = WindowOver(dpy, AreaOf(right))) &&
               ShowsFrozenTime(DecodeFace(Capture(dpy, clock)).digits);
      },
      5000));
  EXPECT_TRUE(
      WaitFor([&] { return WindowOver(dpy, AreaOf(left)) && AllBlack(dpy, AreaOf(left)); }, 5000))
      << "over the left monitor: window 0x" << std::hex << WindowOver(dpy, AreaOf(left)) << std::dec
      << ", all black: " << AllBlack(dpy, AreaOf(left)) << ", " << TopLevels(dpy).size()
      << " top-level windows";

  // The left one removed: its black window goes. (Xvfb's own monitor, the
  // whole screen, is listed beside the ones set: its part beyond the
  // primary, the left half, stays black under a window of its own.)
  size_t windows = TopLevels(dpy).size();
  XRRDeleteMonitor(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, left.name, False));
  XSync(dpy, False);
  EXPECT_TRUE(WaitFor([&] { return TopLevels(dpy).size() == windows - 1; }, 5000))
      << TopLevels(dpy).size() << " top-level windows, " << windows << " before";
  EXPECT_TRUE(AllBlack(dpy, AreaOf(left)));
  ASSERT_TRUE(saver.Running());
  PressKey(dpy, "a");
  EXPECT_EQ(saver.Wait(kInputEndsItMs), std::optional<int>(0));
  EXPECT_EQ(TopLevels(dpy), std::vector<Window>{desktop});
  EXPECT_EQ(saver.Stderr(), "");
}

// Monitors plugged in just after the program first read the list (the
// preloaded library sets them at that moment) are followed as any others.
TEST(DisplayChange, MonitorsSetAsItStartsAreFollowed) {
  Xvfb x(1280, 480);
  Display* dpy = x.Dpy();
  Window desktop = WhiteDesktop(dpy);
  std::vector<std::string> env = SaverEnv(x, kFrozen);
  Preload(env, VESMOR_LATE_MONITORS);
  Process saver({SaverPath(), "/s"}, env);
  const Monitor& right = kTwoMonitors.monitors[0];
  const Monitor& left = kTwoMonitors.monitors[1];
  EXPECT_TRUE(WaitFor(
      [&] {
        Window clock = WindowOver(dpy, AreaOf(right));
        return clock && ShowsFrozenTime(DecodeFace(Capture(dpy, clock)).digits);
      },
      5000))
      << "the clock is not on the primary monitor; " << TopLevels(dpy).size()
      << " top-level windows";
  EXPECT_TRUE(
      WaitFor([&] { return WindowOver(dpy, AreaOf(left)) && AllBlack(dpy, AreaOf(left)); }, 5000))
      << "the other monitor is not covered";
  ASSERT_TRUE(saver.Running());
  PressKey(dpy, "a");
  EXPECT_EQ(saver.Wait(kInputEndsItMs), std::optional<int>(0));
  EXPECT_EQ(TopLevels(dpy), std::vector<Window>{desktop});
  EXPECT_EQ(saver.Stderr(), "");
}

// The saver on a real server's outputs, 1024 x 768 (primary) and 800 x 600
// right of it, with the pointer resting on the second: the outputs then
// change with nobody at the keyboard.
class OutputChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      m_x.emplace();
    } catch (const XorgUnavailable& e) {
      GTEST_SKIP() << e.what();
    }
    ASSERT_TRUE(m_x->SetOutputs({{0, 0, 1024, 768, true}, {1024, 0, 800, 600, false}}));
    m_desktop = WhiteDesktop(m_x->Dpy());
    MovePointer(m_x->Dpy(), 1408, 500);
    m_saver.emplace(std::vector<std::string>{SaverPath(), "/s"}, SaverEnv(*m_x, kFrozen));
    ASSERT_TRUE(ClockOver({"", 0, 0, 1024, 768, true}));
  }

  bool ClockOver(const Monitor& m) {
    return WaitFor(
        [&] {
          Window w = WindowOver(m_x->Dpy(), AreaOf(m));
          return w && ShowsFrozenTime(DecodeFace(Capture(m_x->Dpy(), w)).digits);
        },
        5000);
  }
  // It ends with 0, leaving nothing.
  void ExpectEndedAndGone() {
    EXPECT_EQ(m_saver->Wait(kInputEndsItMs), std::optional<int>(0));
    EXPECT_EQ(TopLevels(m_x->Dpy()), std::vector<Window>{m_desktop});
    EXPECT_EQ(m_saver->Stderr(), "");
  }

  std::optional<Xorg> m_x;
  Window m_desktop = 0;
  std::optional<Process> m_saver;  // ends before the server
};

// A dock waking, a KVM switching, monitors sleeping: outputs switched off
// and on, given other modes and places, and the primary moved among them
// at random for a while. It never ends by itself: at the end the clock is
// on the primary output, the others are black, and a key ends it. A minute
// here; VESMOR_SOAK_SECONDS and VESMOR_SOAK_SEED make it longer or another
// sequence.
TEST_F(OutputChangesTest, OutputsChangingAtRandomNeverEndIt) {
  // A fixed seed: a failure can be run again as it was.
  const char* seed = getenv("VESMOR_SOAK_SEED");
  const char* seconds = getenv("VESMOR_SOAK_SECONDS");
  std::mt19937 random(seed ? (unsigned)atol(seed) : 20261217u);
  const int kSizes[][2] = {{1024, 768}, {800, 600}, {640, 480}, {1280, 720}};
  std::vector<Output> outputs;
  auto started = std::chrono::steady_clock::now();
  int changes = 0;
  while (std::chrono::steady_clock::now() - started <
         std::chrono::seconds(seconds ? atol(seconds) : 60)) {
    // One to four outputs in a row from the corner, some after the first
    // with a gap or dropped below the top; one of them primary.
    outputs.clear();
    int count = 1 + (int)(random() % 4), left = 0;
    for (int i = 0; i < count; ++i) {
      const int* size = kSizes[random() % 4];
      if (left + size[0] > 4096) break;  // the server's largest screen
      int top = i > 0 && random() % 3 == 0 ? (int)(random() % 200) : 0;
      outputs.push_back({left, top, size[0], size[1], false});
      left += size[0] + (random() % 4 == 0 ? (int)(random() % 100) : 0);
    }
    outputs[random() % outputs.size()].primary = true;
    std::string layout;
    for (const Output& o : outputs)
      layout += " " + std::to_string(o.width) + "x" + std::to_string(o.height) + "+" +
                std::to_string(o.x) + "+" + std::to_string(o.y) + (o.primary ? "*" : "");
    ASSERT_TRUE(m_x->SetOutputs(outputs)) << "change " << changes << " to" << layout;
    ++changes;
    ASSERT_TRUE(m_saver->Running())
        << "ended by itself after " << changes << " changes; " << m_saver->Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 900));
  }
  ASSERT_TRUE(m_saver->Running()) << "ended by itself after " << changes << " changes; "
                                  << m_saver->Stderr();

  // As it was left: the clock on the primary output, the others black.
  for (const Output& o : outputs) {
    Monitor m = {"", o.x, o.y, o.width, o.height, o.primary};
    if (m.primary)
      EXPECT_TRUE(ClockOver(m)) << "the clock is not on the primary output at " << m.x;
    else
      EXPECT_TRUE(WaitFor(
          [&] { return WindowOver(m_x->Dpy(), AreaOf(m)) && AllBlack(m_x->Dpy(), AreaOf(m)); },
          5000))
          << "the output at " << m.x << "," << m.y << " is not black";
  }
  PressKey(m_x->Dpy(), "a");
  ExpectEndedAndGone();
}

}  // namespace
