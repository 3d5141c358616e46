// What every backend of the Linux Win32 subset must do alike, run in this
// process against each window system of the program's table: X11 on an
// Xvfb, Wayland on a headless sway. The
// core decides Windows' meaning; these check that each window system
// brings it about: a window shown is painted, activated in Windows' order,
// sized as asked, drawn to by OpenGL on screen, and ends as Windows ends it.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backends.h"
#include "image.h"
#include "messages.h"
#include "pump.h"
#include "sway.h"
#include "xserver.h"

// A window system, as gtest names a test's parameter.
void PrintTo(const WindowSystem* system, std::ostream* os) { *os << system->name; }

namespace {

using namespace harness;

const int kWidth = 320, kHeight = 240;

// The compositor for this process, as the program would find it.
Sway& ProcessSway() {
  static Sway sway(kWidth, kHeight);
  static bool set = [] {
    for (const std::string& v : sway.Env())
      for (const char* name : {"WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="})
        if (v.rfind(name, 0) == 0)
          setenv(v.substr(0, v.find('=')).c_str(), v.substr(v.find('=') + 1).c_str(), 1);
    return true;
  }();
  (void)set;
  return sway;
}

MessageLog s_heard{WM_ACTIVATEAPP, WM_ACTIVATE, WM_SIZE, WM_DESTROY, WM_NCDESTROY};
int s_paints = 0;

LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  s_heard.Record(hWnd, msg, wParam, lParam);
  if (msg == WM_PAINT) ++s_paints;
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// At least 95 % of the image in the colour.
bool Mostly(const Image& img, uint32_t colour) {
  size_t n = 0;
  for (uint32_t p : img.pixels) n += p == colour;
  return !img.pixels.empty() && n * 20 >= img.pixels.size() * 19;
}

// How the suite gives a window system a server of this process's own (and
// the environment naming it), and reads a window of ours back there: one
// row for each of the program's window systems.
struct Server {
  void (*start)();
  Image (*shown)(HWND hWnd);
};
const std::map<std::string, Server> kServers = {
    {"x11",
     {[] { ProcessXvfb(); },
      [](HWND hWnd) { return Capture(ProcessXvfb().Dpy(), (Window)(uintptr_t)hWnd); }}},
    {"wayland", {[] { ProcessSway(); }, [](HWND) { return ProcessSway().Shot("HEADLESS-1"); }}},
};

// Every window system of the program's table.
std::vector<const WindowSystem*> EverySystem() {
  std::vector<const WindowSystem*> systems;
  for (const WindowSystem& system : WindowSystems()) systems.push_back(&system);
  return systems;
}

class ContractTest : public ::testing::TestWithParam<const WindowSystem*> {
 protected:
  void SetUp() override {
    auto server = kServers.find(GetParam()->name);
    ASSERT_NE(server, kServers.end())
        << "no server for the window system " << GetParam()->name << " in this suite";
    m_server = &server->second;
    m_server->start();
    CoreSetBackend(GetParam()->backend());
    ASSERT_TRUE(CoreBackend()->Connect());
    if (!CoreFindClass("contract")) {
      WNDCLASSA wc = {};
      wc.style = CS_HREDRAW | CS_VREDRAW;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = "contract";
      RegisterClassA(&wc);
    }
    s_heard.Clear();
    s_paints = 0;
  }
  void TearDown() override {
    CoreResetState();
    CoreSetBackend(nullptr);
  }

  HWND Create(DWORD style) {
    return CreateWindowExA(WS_EX_TOPMOST, "contract", "", WS_POPUP | style, 0, 0, kWidth, kHeight,
                           nullptr, nullptr, nullptr, nullptr);
  }

  // What the window shows on screen now.
  Image Shown(HWND hWnd) { return m_server->shown(hWnd); }

  const Server* m_server = nullptr;
};

TEST_P(ContractTest, AWindowCreatedVisibleIsPaintedAndActivatedInWindowsOrder) {
  HWND hWnd = Create(WS_VISIBLE);
  ASSERT_NE(hWnd, nullptr);
  ASSERT_TRUE(PumpUntil(hWnd, [] { return s_paints > 0 && s_heard.Count(WM_ACTIVATE) > 0; }))
      << "paints " << s_paints << ", activations " << s_heard.Count(WM_ACTIVATE);
  EXPECT_EQ(s_heard.Messages({WM_ACTIVATEAPP, WM_ACTIVATE}),
            (std::vector<Message>{{WM_ACTIVATEAPP, TRUE, 0}, {WM_ACTIVATE, WA_ACTIVE, 0}}));
  RECT rect;
  ASSERT_TRUE(GetClientRect(hWnd, &rect));
  EXPECT_EQ(rect.right, kWidth);
  EXPECT_EQ(rect.bottom, kHeight);
}

TEST_P(ContractTest, OpenGLFramesReachTheScreen) {
  HWND hWnd = Create(WS_VISIBLE);
  ASSERT_NE(hWnd, nullptr);
  ASSERT_TRUE(PumpUntil(hWnd, [] { return s_paints > 0; }));
  HDC hdc = GetDC(hWnd);
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.cColorBits = 24;
  int format = ChoosePixelFormat(hdc, &pfd);
  ASSERT_EQ(format, 1);
  ASSERT_TRUE(SetPixelFormat(hdc, format, &pfd));
  HGLRC context = wglCreateContext(hdc);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc, context));
  for (uint32_t colour : {0xff0000u, 0x00ff00u}) {
    glClearColor((colour >> 16) / 255.0f, ((colour >> 8) & 0xff) / 255.0f, (colour & 0xff) / 255.0f,
                 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SwapBuffers(hdc));
    // The frame shows once the window system has it (where a compositor
    // draws the cursor over it, that aside).
    EXPECT_TRUE(PumpUntil(hWnd, [&] { return Mostly(Shown(hWnd), colour); }))
        << std::hex << colour << " not shown";
  }
  wglMakeCurrent(nullptr, nullptr);
  ReleaseDC(hWnd, hdc);
}

TEST_P(ContractTest, MoveWindowGivesTheSizeBeforeItReturns) {
  HWND hWnd = Create(0);
  ASSERT_NE(hWnd, nullptr);
  ASSERT_TRUE(MoveWindow(hWnd, 0, 0, kWidth / 2, kHeight / 2, TRUE));
  EXPECT_EQ(s_heard.Messages(),
            (std::vector<Message>{{WM_SIZE, SIZE_RESTORED, MAKELPARAM(kWidth / 2, kHeight / 2)}}));
  RECT rect;
  ASSERT_TRUE(GetClientRect(hWnd, &rect));
  EXPECT_EQ(rect.right, kWidth / 2);
  EXPECT_EQ(rect.bottom, kHeight / 2);
}

TEST_P(ContractTest, DestroyWindowEndsItAsWindowsDoes) {
  HWND hWnd = Create(WS_VISIBLE);
  ASSERT_NE(hWnd, nullptr);
  ASSERT_TRUE(PumpUntil(hWnd, [] { return s_paints > 0; }));
  s_heard.Clear();
  ASSERT_TRUE(DestroyWindow(hWnd));
  EXPECT_EQ(s_heard.Messages({WM_DESTROY, WM_NCDESTROY}),
            (std::vector<Message>{{WM_DESTROY, 0, 0}, {WM_NCDESTROY, 0, 0}}));
  RECT rect;
  SetLastError(0);
  EXPECT_FALSE(GetClientRect(hWnd, &rect));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(Backends, ContractTest, ::testing::ValuesIn(EverySystem()),
                         [](const ::testing::TestParamInfo<const WindowSystem*>& p) {
                           return std::string(p.param->name);
                         });

}  // namespace
