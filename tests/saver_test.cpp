// The real program under Xvfb: the modes its command line selects, what
// closes the saver, and the preview inside a host's window.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <thread>

#include "clocks.h"
#include "image.h"
#include "process.h"
#include "x11_session.h"
#include "xserver.h"

namespace {

using namespace harness;

const int kWidth = 640;
const int kHeight = 480;

std::vector<std::string> Args(std::initializer_list<const char*> rest) {
  std::vector<std::string> v = {SaverPath()};
  for (const char* r : rest) v.push_back(r);
  return v;
}

// Only where the wait is what is tested: how long after launch a server dies.
void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Window MakeHost(Display* dpy) {
  Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 20, 30, 400, 300, 0, 0, 0);
  XMapWindow(dpy, host);
  XSync(dpy, False);
  return host;
}

// The saver's window, covering the screen, once it shows a frame.
Window WaitForSaver(const Xvfb& x) { return WaitForSaverWindow(x.Dpy(), kWidth, kHeight, 5000); }

struct ModeCase {
  std::vector<const char*> args;
  bool saver;
};

std::ostream& operator<<(std::ostream& os, const ModeCase& c) {
  os << "args:";
  for (const char* a : c.args) os << " '" << a << "'";
  return os;
}

class ModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTest, SaverCoversTheScreenOrProgramEndsAtOnce) {
  const ModeCase& c = GetParam();
  Xvfb x(kWidth, kHeight);
  std::vector<std::string> argv = {SaverPath()};
  for (const char* a : c.args) argv.push_back(a);
  // Ending at once is silent; the trace would tell why (a bad handle).
  Process saver(argv, SaverEnv(x, "", c.saver));
  if (!c.saver) {
    EXPECT_EQ(saver.Wait(3000), std::optional<int>(0));
    EXPECT_TRUE(TopLevels(x.Dpy()).empty());
    EXPECT_EQ(saver.Stderr(), "");
    return;
  }
  Window w = WaitForSaver(x);
  ASSERT_NE(w, 0u) << "no saver window";
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(x.Dpy(), w, &a));
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.width, kWidth);
  EXPECT_EQ(a.height, kHeight);
  EXPECT_TRUE(a.override_redirect);
  EXPECT_TRUE(saver.Running());
  PressKey(x.Dpy(), "space");
  EXPECT_EQ(saver.Wait(kInputEndsItMs), std::optional<int>(0));
  EXPECT_EQ(saver.Stderr(), "");
}

// The X11 window the saver is (at the screen's corner, its size, over the
// window manager), and command lines near the modes' that name none; the
// modes themselves on every window system are the session scenario's.
INSTANTIATE_TEST_SUITE_P(CommandLines, ModeTest,
                         ::testing::Values(ModeCase{{"/s"}, true}, ModeCase{{"//s"}, false},
                                           ModeCase{{"-/s"}, false}, ModeCase{{"/"}, false},
                                           // Preview with no host: nothing to show it in.
                                           ModeCase{{"/p", "0"}, false},
                                           ModeCase{{"/p", "0x1F4"}, false},
                                           ModeCase{{"/p", "4294967295"}, false},
                                           ModeCase{{"/p", "junk"}, false}));

TEST(Saver, ClockCoversThePrimaryMonitor) {
  Xvfb x(kWidth, kHeight);
  Display* dpy = x.Dpy();
  // Two monitors side by side; the right one, on end, is primary.
  SetXvfbMonitors(
      dpy,
      {"Portrait", {{"RIGHT", 400, 0, 240, kHeight, true}, {"LEFT", 0, 0, 400, kHeight, false}}});

  Process saver(Args({"/s"}), SaverEnv(x, "2026-12-15 21:43:50"));
  Window found = WaitForSaverWindow(dpy, 240, kHeight, 5000);
  ASSERT_NE(found, 0u);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy, found, &a));
  EXPECT_EQ(a.x, 400);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.width, 240);
  EXPECT_EQ(a.height, kHeight);
  // A portrait monitor: the whole clock shows.
  EXPECT_EQ(DecodeFace(Capture(dpy, found)).digits, "214350");
  PressKey(dpy, "a");
  EXPECT_EQ(saver.Wait(kInputEndsItMs), std::optional<int>(0));
}

TEST(Saver, TakesTheKeyboardUnderAWindowManager) {
  Xvfb x(kWidth, kHeight);
  WindowManager wm(x);
  Process saver(Args({"/s"}), SaverEnv(x));
  Window w = WaitForSaver(x);
  ASSERT_NE(w, 0u);
  int width, height;
  ASSERT_TRUE(WindowSize(x.Dpy(), w, &width, &height));
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  ASSERT_TRUE(WaitForNextFrame(x.Dpy(), w, 3000));
  ASSERT_TRUE(saver.Running());
  PressKey(x.Dpy(), "a");
  EXPECT_EQ(saver.Wait(kInputEndsItMs), std::optional<int>(0));
  EXPECT_TRUE(wm.Running());
}

TEST(Saver, HidesTheCursor) {
  Xvfb x(kWidth, kHeight);
  ASSERT_GT(CursorPixels(x.Dpy()), 0) << "the server's own cursor should show";
  Process saver(Args({"/s"}), SaverEnv(x));
  ASSERT_NE(WaitForSaver(x), 0u);
  EXPECT_TRUE(WaitFor([&] { return CursorPixels(x.Dpy()) == 0; }, 3000));
}

class PreviewTest : public ::testing::TestWithParam<bool> {};

// The host's handle, also written 2^32 higher: it wraps to the same handle.
TEST_P(PreviewTest, FillsTheHostAndEndsWithIt) {
  Xvfb x(kWidth, kHeight);
  Display* dpy = x.Dpy();
  Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 20, 30, 400, 300, 0, 0, 0);
  XMapWindow(dpy, host);
  XSync(dpy, False);
  unsigned long long id = host + (GetParam() ? 4294967296ull : 0);
  Process saver(Args({"/p", std::to_string(id).c_str()}), SaverEnv(x, "2026-12-15 13:57:08"));
  std::vector<Window> kids;
  ASSERT_TRUE(WaitFor([&] { return !(kids = Children(dpy, host)).empty(); }, 5000));
  int w = 0, h = 0;
  ASSERT_TRUE(WindowSize(dpy, kids[0], &w, &h));
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  ASSERT_TRUE(WaitForFrame(dpy, kids[0], 5000));
  EXPECT_EQ(DecodeFace(Capture(dpy, kids[0])).digits, "135708");

  // Input over the preview belongs to the host: the preview stays.
  PressKey(dpy, "a");
  Click(dpy, 1);
  ASSERT_TRUE(WaitForNextFrame(dpy, kids[0], 3000));
  EXPECT_TRUE(saver.Running());

  XDestroyWindow(dpy, host);
  XFlush(dpy);
  EXPECT_EQ(saver.Wait(3000), std::optional<int>(0));
  EXPECT_EQ(saver.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Handles, PreviewTest, ::testing::Values(false, true));

// A server without OpenGL: the saver still covers the screen, in black, and
// closes on input; the trace says why nothing is drawn.
TEST(Saver, WithoutOpenGLCoversTheScreenInBlackAndClosesOnInput) {
  Xvfb x(kWidth, kHeight, {"-extension", "GLX"});
  // A white desktop under the saver, which must not show through.
  Display* dpy = x.Dpy();
  Window desktop = WhiteDesktop(dpy);
  Process saver(Args({"/s"}), SaverEnv(x));
  Window w = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (Window t : TopLevels(dpy)) {
          int ww, hh;
          if (t != desktop && WindowSize(dpy, t, &ww, &hh) && ww == kWidth && hh == kHeight) w = t;
        }
        return w != 0;
      },
      5000));
  // A first paint and a timer frame, each a swap that the trace reports as
  // failed: nothing can be drawn.
  auto swaps = [&] {
    std::string err = saver.Stderr();
    int n = 0;
    for (size_t at = 0; (at = err.find("SwapBuffers", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return swaps() >= 2; }, 5000)) << saver.Stderr();
  Image img = Capture(dpy, DefaultRootWindow(dpy));
  EXPECT_FALSE(SingleColour(img).has_value()) << "the screen is not all black";
  EXPECT_TRUE(saver.Running());
  PressKey(x.Dpy(), "space");
  EXPECT_EQ(saver.Wait(kInputEndsItMs), std::optional<int>(0));
  EXPECT_NE(saver.Stderr().find("no GLX"), std::string::npos) << saver.Stderr();
}

// Failures end the program silently; the trace, when asked for, says why.
class FailureTest : public ::testing::TestWithParam<bool> {};

TEST_P(FailureTest, HostDestroyedBeforeStartEndsCleanly) {
  bool trace = GetParam();
  Xvfb x(kWidth, kHeight);
  Window host = XCreateSimpleWindow(x.Dpy(), DefaultRootWindow(x.Dpy()), 0, 0, 50, 50, 0, 0, 0);
  XDestroyWindow(x.Dpy(), host);
  XSync(x.Dpy(), False);
  Process saver(Args({"/p", std::to_string(host).c_str()}), SaverEnv(x, "", trace));
  EXPECT_EQ(saver.Wait(3000), std::optional<int>(0));
  if (trace)
    EXPECT_NE(saver.Stderr().find("is not a window"), std::string::npos) << saver.Stderr();
  else
    EXPECT_EQ(saver.Stderr(), "");
}

TEST_P(FailureTest, LostDisplayEndsTheProcessWithCode1) {
  bool trace = GetParam();
  std::optional<Process> saver;
  {
    Xvfb x(kWidth, kHeight);
    saver.emplace(Args({"/s"}), SaverEnv(x, "", trace));
    ASSERT_NE(WaitForSaver(x), 0u);
  }  // the server goes away
  EXPECT_EQ(saver->Wait(5000), std::optional<int>(1));
  if (trace)
    EXPECT_NE(saver->Stderr().find("connection was lost"), std::string::npos) << saver->Stderr();
  else
    EXPECT_EQ(saver->Stderr(), "");
}

// The server dying at any moment of the start of a preview in a host's
// window, OpenGL's set-up included: never a crash, always the exit code
// that says what happened. (The saver's own start is SessionLostTest's.)
TEST(Preview, ServerDeathAtAnyMomentOfTheStartEndsWithTheDocumentedCode) {
  // Each server on a display number of its own, which the other tests'
  // servers (they take the lowest free ones) do not come to hold: a program
  // started just as its server died must find none there, not another
  // test's.
  int display = 450;
  for (int delayMs : {10, 20, 40, 60, 80, 120})
    for (int run = 0; run < 3; ++run) {
      std::optional<Process> saver;
      {
        Xvfb x(kWidth, kHeight, {":" + std::to_string(display++)});
        // A host window that outlives this connection, so that only the
        // server's death can end the preview.
        Window host = MakeHost(x.Dpy());
        XSetCloseDownMode(x.Dpy(), RetainPermanent);
        saver.emplace(Args({"/p", std::to_string(host).c_str()}), SaverEnv(x));
        Pause(delayMs);
        x.Kill();
      }
      std::optional<int> code = saver->Wait(10000);
      ASSERT_TRUE(code.has_value()) << delayMs << " ms: still running";
      // Gone before the program reached it: no display, 0; after: 1.
      bool neverConnected = saver->Stderr().find("cannot open the display") != std::string::npos;
      EXPECT_EQ(*code, neverConnected ? 0 : 1)
          << "killed " << delayMs << " ms after launch; " << saver->Stderr();
    }
}

TEST_P(FailureTest, NoDisplayEndsSilently) {
  bool trace = GetParam();
  std::vector<std::string> env = BaseEnv();
  env.push_back("DISPLAY=:999");
  if (trace) env.push_back("VESMOR_TRACE=1");
  Process saver(Args({"/s"}), env);
  EXPECT_EQ(saver.Wait(3000), std::optional<int>(0));
  if (trace)
    EXPECT_NE(saver.Stderr().find("cannot open the display"), std::string::npos) << saver.Stderr();
  else
    EXPECT_EQ(saver.Stderr(), "");
}

// The setup reply of an X server with one 800 x 600 TrueColor screen, in
// the client's byte order (little-endian here).
std::vector<uint8_t> SetupReply() {
  std::vector<uint8_t> r;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) r.push_back(i < 4 ? (uint8_t)(v >> (8 * i)) : 0);
  };
  put(1, 1), put(0, 1), put(11, 2), put(0, 2), put(29, 2);   // success, 11.0, 29 words
  put(1, 4), put(0x200000, 4), put(0x1fffff, 4), put(0, 4);  // release, ids, motion
  put(4, 2), put(65535, 2), put(1, 1), put(1, 1);            // vendor, request, counts
  put(0, 1), put(0, 1), put(32, 1), put(32, 1), put(8, 1), put(255, 1), put(0, 4);
  for (char c : std::string("fake")) r.push_back((uint8_t)c);
  put(24, 1), put(32, 1), put(32, 1), put(0, 5);                        // pixmap format
  put(0x100, 4), put(0x20, 4), put(0xffffff, 4), put(0, 4), put(0, 4);  // screen
  put(800, 2), put(600, 2), put(200, 2), put(150, 2), put(1, 2), put(1, 2);
  put(0x21, 4), put(0, 1), put(0, 1), put(24, 1), put(1, 1);
  put(24, 1), put(0, 1), put(1, 2), put(0, 4);  // one depth, one visual
  put(0x21, 4), put(4, 1), put(8, 1), put(256, 2), put(0xff0000, 4), put(0xff00, 4);
  put(0xff, 4), put(0, 4);
  return r;
}

// A server that dies while the program writes to it (here one that answers
// the connection and stops reading): the program ends as on a lost
// connection, never killed by a signal.
TEST_P(FailureTest, ServerGoneWhileWritingEndsWithCode1) {
  bool trace = GetParam();
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  // Display :N's abstract socket, which the client tries first; it leaves
  // no file behind.
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  int display = 0;
  socklen_t length = 0;
  for (int n = 150; n < 200 && !display; ++n) {
    std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    if (access(name.c_str(), F_OK) == 0) continue;
    memcpy(addr.sun_path + 1, name.data(), name.size());
    length = (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(listener, (sockaddr*)&addr, length) == 0) display = n;
  }
  ASSERT_NE(display, 0) << "no free display number";
  ASSERT_EQ(listen(listener, 4), 0);
  std::vector<std::string> env = BaseEnv();
  env.push_back("DISPLAY=:" + std::to_string(display));
  if (trace) env.push_back("VESMOR_TRACE=1");
  Process saver(Args({"/s"}), env);
  struct pollfd pfd = {listener, POLLIN, 0};
  ASSERT_EQ(poll(&pfd, 1, 5000), 1) << "the program never connected";
  int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  ASSERT_GE(client, 0);
  // Stop reading before answering: the program's first request after the
  // setup meets a peer that takes nothing more.
  char request[256];
  pfd = {client, POLLIN, 0};
  ASSERT_EQ(poll(&pfd, 1, 5000), 1);
  ASSERT_GT(read(client, request, sizeof request), 0);
  ASSERT_EQ(shutdown(client, SHUT_RD), 0);
  std::vector<uint8_t> reply = SetupReply();
  ASSERT_EQ(write(client, reply.data(), reply.size()), (ssize_t)reply.size());
  std::optional<int> code = saver.Wait(5000);
  close(client);
  EXPECT_EQ(code, std::optional<int>(1)) << saver.Stderr();
  if (trace)
    EXPECT_NE(saver.Stderr().find("connection was lost"), std::string::npos) << saver.Stderr();
  else
    EXPECT_EQ(saver.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Trace, FailureTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "traced" : "silent";
                         });

}  // namespace
