// The connection to the X server and what goes wrong on it, the monitors.
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "x11_internal.h"

namespace {

// XOpenDisplay waits for the server's answer as long as it takes: it runs on
// a thread of its own, given up on at the deadline (left blocked, as the
// program then ends).
Display* OpenDisplayBy(int deadlineMs) {
  struct Opening {
    std::mutex mutex;
    std::condition_variable opened;
    bool done = false;
    Display* display = nullptr;
  };
  auto opening = std::make_shared<Opening>();
  std::thread([opening] {
    Display* display = XOpenDisplay(nullptr);
    std::lock_guard<std::mutex> lock(opening->mutex);
    opening->display = display;
    opening->done = true;
    opening->opened.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(opening->mutex);
  if (opening->opened.wait_for(lock, std::chrono::milliseconds(deadlineMs),
                               [&] { return opening->done; }))
    return opening->display;
  CoreTrace("the display \"%s\" did not answer within %d ms", XDisplayName(nullptr), deadlineMs);
  return nullptr;
}

struct DisplayState {
  Display* display = nullptr;
  bool tried = false;
  int trapping = 0;              // depth of X11BeginTrap calls
  unsigned long trapSerial = 0;  // the outermost trapped call's first request
  int trappedError = 0;
  int randrEventBase = -1;      // -1 without RandR
  int inputOpcode = -1;         // XInput 2's, -1 without it
  bool hearingDevices = false;  // raw motion asked for
};
DisplayState s;

// X errors are expected inside trapped calls (a foreign window may vanish at
// any time); elsewhere they are bugs of ours, shown only when tracing.
int OnXError(Display* dpy, XErrorEvent* event) {
  // Requests are numbered in order: an error of a request from the trapped
  // call's first one on is that call's.
  if (s.trapping && event->serial >= s.trapSerial) {
    s.trappedError = event->error_code;
    return 0;
  }
  if (CoreTracing()) {
    char text[128];
    XGetErrorText(dpy, event->error_code, text, sizeof text);
    CoreTrace("X error %s (request %d.%d, resource 0x%lx)", text, event->request_code,
              event->minor_code, event->resourceid);
  }
  return 0;
}

// A lost connection leaves nothing to show: end, telling the host by the
// exit code.
int OnXIOError(Display*) { CoreConnectionLost("X"); }

// The monitors as RandR 1.5 lists them, the primary one being the one
// marked so, else the first; where the server knows no monitors, the whole
// screen is one. True when they changed.
bool FindMonitors(Display* dpy) {
  int screen = DefaultScreen(dpy);
  std::vector<RECT> whole = {RECT{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)}};
  int eventBase, errorBase, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor) ||
      major * 100 + minor < 105)
    return CoreSetMonitors(whole, 0);
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(dpy, RootWindow(dpy, screen), True, &count);
  if (!monitors) return CoreSetMonitors(whole, 0);
  std::vector<RECT> found;
  size_t primary = 0;
  bool marked = false;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    if (m.width <= 0 || m.height <= 0) continue;
    found.push_back(RECT{m.x, m.y, m.x + m.width, m.y + m.height});
    if (m.primary && !marked) {
      primary = found.size() - 1;
      marked = true;
    }
  }
  XRRFreeMonitors(monitors);
  return found.empty() ? CoreSetMonitors(whole, 0) : CoreSetMonitors(found, primary);
}

}  // namespace

Display* X11Display() {
  if (!s.tried) {
    s.tried = true;
    XSetErrorHandler(OnXError);
    CoreTracing();
    XSetIOErrorHandler(OnXIOError);
    s.display = OpenDisplayBy(kCoreConnectDeadlineMs);
    if (s.display) {
      // Monitors that come, go or move while the program runs: RandR tells
      // of outputs, and of a monitor list set by a client only by a
      // ConfigureNotify on the root window. Asked for before the monitors
      // are first read, so that no change can fall between the two unheard.
      Window root = DefaultRootWindow(s.display);
      XSelectInput(s.display, root, StructureNotifyMask);
      int errorBase;
      if (XRRQueryExtension(s.display, &s.randrEventBase, &errorBase))
        XRRSelectInput(
            s.display, root,
            RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
      else
        s.randrEventBase = -1;
      // A hand on a pointing device, told apart from the server moving the
      // pointer (as outputs go) or a program warping it: only a device's
      // own motion comes as XInput 2's raw event (X11HearDevices).
      int event, error, major = 2, minor = 0;
      if (!XQueryExtension(s.display, "XInputExtension", &s.inputOpcode, &event, &error) ||
          XIQueryVersion(s.display, &major, &minor) != Success)
        s.inputOpcode = -1;
      FindMonitors(s.display);
    } else
      CoreTrace("cannot open the display \"%s\"", XDisplayName(nullptr));
  }
  return s.display;
}

bool X11ConnectionHungUp() {
  if (!s.display) return false;
  struct pollfd pfd = {ConnectionNumber(s.display), POLLIN, 0};
  return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR)) != 0;
}

void X11BeginTrap(Display* dpy) {
  if (s.trapping++ == 0) {
    s.trapSerial = NextRequest(dpy);
    s.trappedError = 0;
  }
}

bool X11EndTrap(Display* dpy) {
  XSync(dpy, False);  // the one round trip: every error of the call is in
  --s.trapping;
  return s.trappedError == 0;
}

bool X11DisplayChanged(XEvent* event) {
  bool randr = s.randrEventBase >= 0 && (event->type == s.randrEventBase + RRScreenChangeNotify ||
                                         event->type == s.randrEventBase + RRNotify);
  bool root =
      event->type == ConfigureNotify && event->xconfigure.window == DefaultRootWindow(s.display);
  if (!randr && !root) return false;
  XRRUpdateConfiguration(event);  // Xlib's idea of the screen's size
  // One change of the outputs comes as many events, and the server moves
  // the pointer between them as outputs go and come back: each tells the
  // core that the displays are changing, even where the monitors it ends
  // with were read at the first.
  CorePointerSettling();
  X11HearDevices(true);
  return FindMonitors(s.display);
}

void X11HearDevices(bool hear) {
  if (s.inputOpcode < 0 || s.hearingDevices == hear) return;
  unsigned char bits[XIMaskLen(XI_RawMotion)] = {};
  if (hear) XISetMask(bits, XI_RawMotion);
  XIEventMask mask = {XIAllMasterDevices, (int)sizeof bits, bits};
  XISelectEvents(s.display, DefaultRootWindow(s.display), &mask, 1);
  s.hearingDevices = hear;
}

bool X11DeviceMoved(const XEvent& event) {
  return s.inputOpcode >= 0 && event.type == GenericEvent &&
         event.xcookie.extension == s.inputOpcode && event.xcookie.evtype == XI_RawMotion;
}

bool X11Backend::Connect() { return X11Display() != nullptr; }
