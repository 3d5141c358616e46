/*
 * Starts X servers as child processes, holds one connection to each for the test, and works
 * through that connection to read windows back and send input. The servers share one start and
 * stop path: the child reports its display number through a pipe, and the parent then connects.
 * Window reading rests on a capture that gives an empty image on failure, so the waiting functions
 * can poll a window that is not there yet or is already gone. That in turn needs the error handler
 * installed at server start, since Xlib's own would end the test process. Input goes through the
 * XTest extension and is flushed, not waited for.
 */
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>

namespace harness {

namespace {

// Xlib's default handler exits the process on a protocol error. With this one, a request on a
// window that has just gone simply fails, and the caller sees a zero or null result.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The pipe's write end stays open across exec, and its number is passed as -displayfd. The server
// picks a free display, writes its number and a newline there once it is ready, and the parent
// blocks on the read end until then.
bool XServer::Start(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) abort();
  m_pid = fork();
  if (m_pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<std::string> args = argv;
    // The option goes right after the program name, so argv must hold at least that.
    args.insert(args.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    auto cargs = CStrings(args);
    execvp(cargs[0], cargs.data());
    _exit(127);
  }
  // The parent's copy of the write end has to go before the read: with it open, a server that dies
  // early would never give end of file and the loop would hang.
  close(fds[1]);
  char buf[32] = {};
  ssize_t n = 0, got;
  // The number may come in pieces, so reading goes on to the newline. The last byte of buf is left
  // zero, which keeps it a terminated string. End of file with n still 0 means that the server
  // ended, or that exec failed, before it reported a display.
  while (n < (ssize_t)sizeof buf - 1 && (got = read(fds[0], buf + n, sizeof buf - 1 - n)) > 0) {
    n += got;
    if (memchr(buf, '\n', (size_t)n)) break;
  }
  close(fds[0]);
  // "99\n" becomes ":99".
  m_name = ":" + std::string(buf, strcspn(buf, "\n"));
  XSetErrorHandler(IgnoreXError);
  if (n > 0) m_dpy = XOpenDisplay(m_name.c_str());
  // Also ends and reaps a child that reported a display but could not be connected to.
  if (!m_dpy) Stop();
  return m_dpy != nullptr;
}

// May be called repeatedly: the pointer and the pid are reset, so a second call does nothing. The
// connection closes before the signal, because Xlib ends the process when it finds its server
// gone. The wait has no time limit.
void XServer::Stop() {
  if (m_dpy) XCloseDisplay(m_dpy);
  m_dpy = nullptr;
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  m_pid = -1;
}

// Leaves m_pid at -1, so the Stop in the destructor finds nothing more to end. m_name stays as it
// was.
void XServer::Kill() {
  if (m_dpy) XCloseDisplay(m_dpy);
  m_dpy = nullptr;
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    // A killed server leaves its socket and lock file behind. The socket
    // goes; the lock is held, in this process's name, until the object
    // goes, so that no other test's server takes the display where the
    // program may still look for this one.
    std::string number = m_name.substr(m_name.find(':') + 1);
    unlink(("/tmp/.X11-unix/X" + number).c_str());
    m_heldLock = "/tmp/.X" + number + "-lock";
    // An X lock file holds the pid right-aligned in ten columns and a newline. A server that looks
    // for a free display finds this living process named there and passes the number over.
    std::ofstream(m_heldLock) << std::setw(10) << getpid() << "\n";
  }
  m_pid = -1;
}

XServer::~XServer() {
  Stop();
  if (!m_heldLock.empty()) unlink(m_heldLock.c_str());
}

// For 320, 240 and the default depth the screen argument is "320x240x24". With -noreset the server
// keeps its state when its last client leaves, as between two programs under test.
Xvfb::Xvfb(int width, int height, const std::vector<std::string>& extraArgs, int depth) {
  std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  std::vector<std::string> args = {"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  if (!Start(args)) throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
}

namespace {

// The sync ranges bound the modes that SetOutputs may make, and Virtual bounds the area over which
// the outputs can be spread. Without AutoAddDevices the server does not pick up the machine's own
// input devices.
const char kXorgConfig[] = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 4096
  EndSubSection
EndSection
)";

// SetOutputs goes through this many names, so a longer list cannot be lit in full and its final
// comparison fails.
const int kDummyOutputs = 16;

// Runs xrandr on the display; true when it succeeded.
bool Xrandr(const std::string& display, std::vector<std::string> args) {
  // The child's environment holds DISPLAY alone, hence the full path. A run that outlasts the 20
  // seconds gives an empty result, which counts as failure, and is killed as p goes.
  args.insert(args.begin(), "/usr/bin/xrandr");
  Process p(args, {"DISPLAY=" + display});
  return p.Wait(20000) == std::optional<int>(0);
}

}  // namespace

std::string NoXorg() { return geteuid() == 0 ? "" : "Xorg with the dummy driver needs root"; }

// Two kinds of exception tell the cases apart: XorgUnavailable where the server cannot run here, a
// plain runtime_error where a package is missing. The first derives from the second, so a caller
// that wants to skip must catch XorgUnavailable by name.
Xorg::Xorg() {
  const char* driver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
  if (std::string why = NoXorg(); !why.empty()) throw XorgUnavailable(why);
  // Missing packages are a failure, not a reason to skip.
  for (const std::string& missing :
       {Missing("/usr/lib/xorg/Xorg", "xserver-xorg-core"),
        Missing("/usr/bin/xrandr", "x11-xserver-utils"),
        std::string(access(driver, R_OK) == 0 ? ""
                                              : "the dummy driver is missing: install the "
                                                "package xserver-xorg-video-dummy")})
    if (!missing.empty()) throw std::runtime_error(missing);
  char dir[] = "/tmp/vesmor-xorg-XXXXXX";
  if (!mkdtemp(dir)) throw XorgUnavailable("no temporary folder");
  m_dir = dir;
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // server reads it.
  std::ofstream(m_dir + "/xorg.conf") << kXorgConfig;
  if (!Start({"Xorg", "-config", m_dir + "/xorg.conf", "-logfile", m_dir + "/xorg.log", "-noreset",
              "-nolisten", "tcp"})) {
    std::ifstream log(m_dir + "/xorg.log");
    std::string line, errors;
    // The server's error lines go into the exception's text, and must be read before the folder
    // with the log is removed.
    while (std::getline(log, line))
      if (line.find("(EE)") != std::string::npos) errors += "\n  " + line;
    std::string why = "Xorg did not start" + errors;
    // The destructor does not run for an object whose constructor throws, so the folder is removed
    // here.
    std::filesystem::remove_all(m_dir);
    throw XorgUnavailable(why);
  }
}

Xorg::~Xorg() {
  // The server has its log open in the folder, so it ends first. The base destructor's own Stop
  // then does nothing.
  Stop();
  std::filesystem::remove_all(m_dir);
}

// Makes the modes one by one, then applies the whole layout with a single xrandr call. For
// 1920x1080 at 0,0 and 1280x1024 at 1920,0 the screen becomes 3200x1080.
bool Xorg::SetOutputs(const std::vector<Output>& outputs) {
  int width = 1, height = 1;
  for (const Output& o : outputs) {
    width = std::max(width, o.x + o.width);
    height = std::max(height, o.y + o.height);
  }
  // The screen's size in millimetres from a fixed DPI: xrandr otherwise
  // scales the last one, whose rounding reaches 0 after some hundred
  // changes, which the server refuses.
  std::vector<std::string> args = {"--fb", std::to_string(width) + "x" + std::to_string(height),
                                   "--dpi", "96"};
  for (int i = 0; i < kDummyOutputs; ++i) {
    std::string name = "DUMMY" + std::to_string(i);
    args.insert(args.end(), {"--output", name});
    if (i >= (int)outputs.size()) {
      args.push_back("--off");
      continue;
    }
    const Output& o = outputs[(size_t)i];
    // A mode of exactly this size: the dummy driver takes any timing within
    // its monitor's ranges (blanking of a tenth, 60 frames a second).
    std::string mode = std::to_string(o.width) + "x" + std::to_string(o.height) + "_vesmor";
    // For 1920x1080: htotal 2120, vtotal 1191, clock 151.50 MHz. The constants 8 and 3 keep the
    // totals beyond the sync pulse, which ends at width + 6 and height + 2, even for sizes under
    // 10 where the tenth rounds to 0.
    int htotal = o.width + o.width / 10 + 8, vtotal = o.height + o.height / 10 + 3;
    char clock[32];
    snprintf(clock, sizeof clock, "%.2f", htotal * (double)vtotal * 60 / 1e6);
    Xrandr(Name(), {"--newmode", mode, clock, std::to_string(o.width), std::to_string(o.width + 2),
                    std::to_string(o.width + 6), std::to_string(htotal), std::to_string(o.height),
                    std::to_string(o.height + 1), std::to_string(o.height + 2),
                    std::to_string(vtotal)});  // fails harmlessly when it exists
    // The result is not looked at: a layout that did not come about shows in the last xrandr call
    // or in the comparison at the end.
    Xrandr(Name(), {"--addmode", name, mode});
    args.insert(args.end(),
                {"--mode", mode, "--pos", std::to_string(o.x) + "x" + std::to_string(o.y)});
    if (o.primary) args.push_back("--primary");
  }
  if (!Xrandr(Name(), args)) return false;
  // Until some client polls the outputs, the server reports newly lit ones
  // as disconnected to clients that read only its current state.
  if (!Xrandr(Name(), {"-q"})) return false;
  // Order and the primary flag count too, so the list must match the server's order of outputs and
  // name the same primary.
  return LitOutputs(Dpy()) == outputs;
}

std::vector<Output> LitOutputs(Display* dpy) {
  std::vector<Output> lit;
  Window root = DefaultRootWindow(dpy);
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
  if (!res) return lit;
  RROutput primary = XRRGetOutputPrimary(dpy, root);
  for (int i = 0; i < res->noutput; ++i) {
    XRROutputInfo* out = XRRGetOutputInfo(dpy, res, res->outputs[i]);
    // An output can be connected and yet dark: it is lit when a CRTC drives it, and the CRTC holds
    // its position and size.
    if (out && out->connection == RR_Connected && out->crtc) {
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, out->crtc)) {
        lit.push_back(Output{crtc->x, crtc->y, (int)crtc->width, (int)crtc->height,
                             res->outputs[i] == primary});
        XRRFreeCrtcInfo(crtc);
      }
    }
    if (out) XRRFreeOutputInfo(out);
  }
  XRRFreeScreenResources(res);
  return lit;
}

// Both statics are set up on the first call, the server first since its name goes into DISPLAY.
// Call this before anything in the process opens its own display.
const Xvfb& ProcessXvfb() {
  static Xvfb x(320, 240);
  // X11 it is, also when the tests run in a Wayland session.
  static bool set = setenv("DISPLAY", x.Name().c_str(), 1) == 0 && unsetenv("WAYLAND_DISPLAY") == 0;
  (void)set;
  return x;
}

// m_home is declared before m_wm: the folder exists when the environment is built, and outlives
// the process that uses it.
WindowManager::WindowManager(const XServer& x)
    : m_wm({"/usr/bin/openbox"},
           {"DISPLAY=" + x.Name(), "HOME=" + m_home.Path(), "PATH=/usr/bin:/bin"}) {
  std::string missing = Missing("/usr/bin/openbox", "openbox");
  if (!missing.empty()) throw std::runtime_error(missing);
  Atom check = XInternAtom(x.Dpy(), "_NET_SUPPORTING_WM_CHECK", False);
  // A window manager that follows EWMH sets this property on the root window once it manages the
  // screen. n starts at 0, so a failed read counts as not yet.
  bool managing = WaitFor(
      [&] {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(x.Dpy(), DefaultRootWindow(x.Dpy()), check, 0, 1, False, AnyPropertyType,
                           &type, &format, &n, &after, &data);
        if (data) XFree(data);
        return n == 1;
      },
      10000);
  if (!managing) throw std::runtime_error("the window manager did not start");
}

std::vector<std::string> SaverEnv(const XServer& x, const std::string& frozenTime, bool trace) {
  std::vector<std::string> env = BaseEnv();
  env.push_back("DISPLAY=" + x.Name());
  env.push_back("TZ=UTC");
  if (trace) env.push_back("VESMOR_TRACE=1");
  if (!frozenTime.empty()) FreezeClock(env, frozenTime);
  return env;
}

Image Capture(Display* dpy, Window w) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs)) return Image{};
  return Capture(dpy, w, Area{0, 0, attrs.width, attrs.height});
}

// Gives an empty image when the server refuses, as it does for an unmapped window or an area
// reaching beyond it.
Image Capture(Display* dpy, Window w, const Area& area) {
  Image img;
  XImage* xi = XGetImage(dpy, w, area.x, area.y, (unsigned)area.width, (unsigned)area.height,
                         AllPlanes, ZPixmap);
  if (!xi) return img;
  img.width = area.width;
  img.height = area.height;
  img.pixels.resize((size_t)img.width * img.height);
  // The direct way steps by bytes_per_line, and XGetPixel covers other layouts at the cost of a
  // call per pixel. Both are masked to 24 bits, so that black is exactly 0, which WaitForFrame
  // relies on.
  bool direct = xi->bits_per_pixel == 32 && xi->byte_order == LSBFirst;  // read in place
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      img.pixels[(size_t)y * img.width + x] =
          (direct ? ((const uint32_t*)(xi->data + (size_t)y * xi->bytes_per_line))[x]
                  : (uint32_t)XGetPixel(xi, x, y)) &
          0xFFFFFF;
  XDestroyImage(xi);
  return img;
}

// Keeps the server's order, bottom to top. A child destroyed after the query has no attributes to
// give and is left out.
std::vector<Window> Children(Display* dpy, Window parent) {
  std::vector<Window> out;
  Window root, par, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, parent, &root, &par, &kids, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    // Shown, and able to show anything (Wine 10 lays an InputOnly window
    // over the screen).
    if (XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable &&
        a.c_class == InputOutput)
      out.push_back(kids[i]);
  }
  if (kids) XFree(kids);
  return out;
}

std::vector<Window> TopLevels(Display* dpy) { return Children(dpy, DefaultRootWindow(dpy)); }

Window WhiteDesktop(Display* dpy) {
  int screen = DefaultScreen(dpy);
  Window w =
      XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, (unsigned)DisplayWidth(dpy, screen),
                          (unsigned)DisplayHeight(dpy, screen), 0, 0, WhitePixel(dpy, screen));
  // A desktop, as a window manager knows one: kept below, never focused.
  Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
  Atom desktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  // Set before the window is mapped, since a window manager reads the type when it takes the
  // window on. IsDesktop looks for the same mark.
  XChangeProperty(dpy, w, type, XA_ATOM, 32, PropModeReplace, (unsigned char*)&desktop, 1);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  return w;
}

bool WindowSize(Display* dpy, Window w, int* width, int* height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

// An all-black frame does not count as drawn, and neither does the empty image of a window that
// cannot be read: both are polled until the time is up.
bool WaitForFrame(Display* dpy, Window w, int timeoutMs) {
  return WaitFor(
      [&] {
        Image img = Capture(dpy, w);
        for (uint32_t p : img.pixels)
          if (p) return true;
        return false;
      },
      timeoutMs);
}

bool WaitForNextFrame(Display* dpy, Window w, int timeoutMs) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs)) return false;
  return WaitForNextFrame(dpy, w, Area{0, 0, attrs.width, attrs.height}, timeoutMs);
}

// When the first capture gives no single colour, now is empty, and the first colour read later
// counts as a new frame. A later capture without one does not.
bool WaitForNextFrame(Display* dpy, Window w, const Area& area, int timeoutMs) {
  std::optional<uint32_t> now = SingleColour(Capture(dpy, w, area));
  return WaitFor(
      [&] {
        std::optional<uint32_t> later = SingleColour(Capture(dpy, w, area));
        return later && later != now;
      },
      timeoutMs);
}

namespace {

// A window marked as the desktop (WhiteDesktop's): drawn, and often as big
// as the saver's window, but never the saver's.
bool IsDesktop(Display* dpy, Window w) {
  // Asks for one item of type ATOM. The call's success, the pointer and the count are checked
  // before the value is read, as a window without the property yields no item.
  Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
  Atom desktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool is = XGetWindowProperty(dpy, w, type, 0, 1, False, XA_ATOM, &actual, &format, &count, &after,
                               &data) == Success &&
            data && count == 1 && *(Atom*)data == desktop;
  if (data) XFree(data);
  return is;
}

}  // namespace

// The list runs from the bottom up and later matches overwrite earlier ones, so the topmost match
// wins. A width of 0 alone accepts whatever size. The two waits follow each other: with 5000 ms
// the call can take about 10 seconds.
Window WaitForSaverWindow(Display* dpy, int width, int height, int timeoutMs) {
  Window found = 0;
  auto appeared = [&] {
    for (Window w : TopLevels(dpy)) {
      int ww, hh;
      if (IsDesktop(dpy, w)) continue;
      if (width == 0 || (WindowSize(dpy, w, &ww, &hh) && ww == width && hh == height)) found = w;
    }
    return found != 0;
  };
  if (!WaitFor(appeared, timeoutMs) || !WaitForFrame(dpy, found, timeoutMs)) return 0;
  return found;
}

// The pixels are ARGB, and those with some alpha count: opaque black 0xFF000000 does, a fully
// transparent 0 does not.
int CursorPixels(Display* dpy) {
  XFixesCursorImage* img = XFixesGetCursorImage(dpy);
  int visible = 0;
  for (int i = 0; img && i < img->width * img->height; ++i) visible += (img->pixels[i] >> 24) != 0;
  if (img) XFree(img);
  return visible;
}

// The key goes to the window that holds the keyboard focus, as from a real keyboard. The flush
// sends the events without waiting until they are handled.
void PressKey(Display* dpy, const char* keysym) {
  KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysym));
  XTestFakeKeyEvent(dpy, code, True, 0);
  XTestFakeKeyEvent(dpy, code, False, 0);
  XFlush(dpy);
}

// The server refuses the focus to a window that is not viewable, hence the wait before it. The
// window is not destroyed here, so it lasts as long as the connection unless the caller removes
// it.
Window FocusElsewhere(Display* dpy) {
  Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 50, 50, 0, 0, 0);
  XMapWindow(dpy, other);
  bool shown = WaitFor(
      [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy, other, &a) && a.map_state == IsViewable;
      },
      5000);
  XSetInputFocus(dpy, other, RevertToParent, CurrentTime);
  XFlush(dpy);
  return shown ? other : 0;
}

void Click(Display* dpy, unsigned button) {
  XTestFakeButtonEvent(dpy, button, True, 0);
  XTestFakeButtonEvent(dpy, button, False, 0);
  XFlush(dpy);
}

// The position is absolute, in root coordinates, not relative to where the pointer stands.
void MovePointer(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
  XFlush(dpy);
}

// Reads the window afresh for each frame, its size included, so a resize during the watch is
// followed.
std::vector<ShownClock> WatchClock(Display* dpy, Window w, int durationMs, int intervalMs) {
  return WatchClock([&] { return Capture(dpy, w); }, durationMs, intervalMs);
}

}  // namespace harness
