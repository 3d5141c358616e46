// Test harness: X servers of the tests' own (Xvfb, Xorg with the dummy
// driver), windows read back from them, and input sent to them.
#ifndef VESMOR_TESTS_XSERVER_H
#define VESMOR_TESTS_XSERVER_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "clocks.h"
#include "image.h"
#include "process.h"

namespace harness {

// An X server of the test's own, started with -displayfd (so that displays
// never race) and gone with the object, with a connection of the test's.
class XServer {
 public:
  virtual ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& Name() const { return m_name; }
  Display* Dpy() const { return m_dpy; }
  pid_t Pid() const { return m_pid; }
  // Kills the server at once (SIGKILL), as a crash would end it; its
  // display stays taken until the object goes.
  void Kill();

 protected:
  XServer() = default;
  // Runs argv (the server and its arguments; -displayfd is added) and
  // connects; false when it did not start.
  bool Start(const std::vector<std::string>& argv);
  void Stop();

 private:
  pid_t m_pid = -1;
  std::string m_name;
  Display* m_dpy = nullptr;
  std::string m_heldLock;  // a killed server's lock file, held
};

// A virtual X server of the given depth: one output, and RandR 1.5 monitors
// set by the test.
class Xvfb : public XServer {
 public:
  Xvfb(int width, int height, const std::vector<std::string>& extraArgs = {}, int depth = 24);
};

// A lit output of the dummy-driver server, in root coordinates.
struct Output {
  int x, y, width, height;
  bool primary;
  bool operator==(const Output& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height && primary == o.primary;
  }
};

// The outputs lit now, in the server's order, as a client that reads only
// the server's current state (as Wine does) sees them.
std::vector<Output> LitOutputs(Display* dpy);

// A real X server (Xorg with Debian's dummy video driver) whose sixteen
// outputs, DUMMY0 to DUMMY15, are lit and moved with xrandr as monitors
// are plugged in and arranged: real RandR outputs, which is what Wine reads
// its monitors from.
class Xorg : public XServer {
 public:
  // Throws XorgUnavailable, saying why, where it cannot start.
  Xorg();
  ~Xorg() override;
  // Lights DUMMY0, DUMMY1, ... as listed and switches the rest off, the
  // screen sized to hold them; true once a client reading the server's
  // current state sees exactly these.
  bool SetOutputs(const std::vector<Output>& outputs);

 private:
  std::string m_dir;  // configuration and log
};

struct XorgUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Why Xorg cannot be started here at all, or "".
std::string NoXorg();

// One server for the whole test process, and $DISPLAY pointing at it: for
// tests that use the Linux Win32 subset in-process, whose connection is
// opened once per process.
const Xvfb& ProcessXvfb();

// openbox managing the server's screen, as on a real desk, for as long as
// the object lives; its files in a folder of its own. Throws when it does
// not start.
class WindowManager {
 public:
  explicit WindowManager(const XServer& x);
  bool Running() { return m_wm.Running(); }

 private:
  TempDir m_home;
  Process m_wm;
};

// The saver's environment: a display, TZ=UTC, the trace on (so that a test
// that expects silence sees any failure reported) unless trace is false,
// and, when frozenTime is set ("YYYY-MM-DD hh:mm:ss", UTC), a clock that
// stands at that instant.
std::vector<std::string> SaverEnv(const XServer& x, const std::string& frozenTime = "",
                                  bool trace = true);

Image Capture(Display* dpy, Window w);
Image Capture(Display* dpy, Window w, const Area& area);

// Mapped top-level windows that can show anything (not InputOnly ones), in
// stacking order from the bottom; Children likewise for a window's.
std::vector<Window> TopLevels(Display* dpy);
// A mapped white window over the whole screen, standing for a desktop that
// must not show through.
Window WhiteDesktop(Display* dpy);
std::vector<Window> Children(Display* dpy, Window parent);
bool WindowSize(Display* dpy, Window w, int* width, int* height);

// Waits for a window showing a drawn frame (any lit pixel).
bool WaitForFrame(Display* dpy, Window w, int timeoutMs);

// Waits for the window to show a frame in another colour than now: the
// program has been through a timer tick, and has handled what the server
// sent it before.
bool WaitForNextFrame(Display* dpy, Window w, int timeoutMs);
// The same for an area of the window only.
bool WaitForNextFrame(Display* dpy, Window w, const Area& area, int timeoutMs);

// Waits for a mapped top-level window of the given size (any size for 0 x 0)
// that is not the desktop, and then for its first frame, each within the
// time; 0 when either fails.
Window WaitForSaverWindow(Display* dpy, int width, int height, int timeoutMs);

// Pixels of the cursor as it shows now (0 when it is hidden).
int CursorPixels(Display* dpy);

void PressKey(Display* dpy, const char* keysym);
// Another program's window, once it shows, takes the keyboard: that
// window, or 0 when it did not show.
Window FocusElsewhere(Display* dpy);
void Click(Display* dpy, unsigned button);
void MovePointer(Display* dpy, int x, int y);

// The clock's frames read back from the window.
std::vector<ShownClock> WatchClock(Display* dpy, Window w, int durationMs, int intervalMs);

}  // namespace harness

#endif
