// The Linux program on an X server of its own: an Xvfb, or Xorg's dummy
// outputs.
#include "x11_session.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <signal.h>

namespace harness {

namespace {

// Xvfb's arguments for the depth: at 16 bits without Composite, which would
// add a visual of 32.
std::vector<std::string> DepthArgs(int depth) {
  return depth == 16 ? std::vector<std::string>{"-extension", "Composite"}
                     : std::vector<std::string>{};
}

}  // namespace

X11Session::X11Session(int width, int height, int depth)
    : m_x(std::make_unique<Xvfb>(width, height, DepthArgs(depth), depth)) {}

X11Session::X11Session(const Layout& layout) {
  int width, height;
  LayoutSize(layout, &width, &height);
  // The Xvfb has one screen of the size LayoutSize gives. The monitors are only marked out on it
  // afterwards and leave that size alone, so the desktop can be made first.
  m_x = std::make_unique<Xvfb>(width, height);
  m_desktop = WhiteDesktop(Dpy());
  SetXvfbMonitors(Dpy(), layout);
}

X11Session::X11Session(std::unique_ptr<XServer> x, bool desktop) : m_x(std::move(x)) {
  if (desktop) m_desktop = WhiteDesktop(Dpy());
}

std::vector<std::string> X11Session::Env() const { return SaverEnv(*m_x); }
Image X11Session::Screen() const { return Capture(Dpy(), DefaultRootWindow(Dpy())); }
Image X11Session::ScreenArea(const Area& area) const {
  return Capture(Dpy(), DefaultRootWindow(Dpy()), area);
}

bool X11Session::Give(SessionInput input) {
  Display* dpy = Dpy();
  switch (input) {
    case SessionInput::Key:
      PressKey(dpy, "a");
      return true;
    case SessionInput::AltKey:
      PressKey(dpy, "Alt_L");
      return true;
    case SessionInput::LeftButton:
      Click(dpy, 1);
      return true;
    case SessionInput::MiddleButton:
      Click(dpy, 2);
      return true;
    case SessionInput::RightButton:
      Click(dpy, 3);
      return true;
    case SessionInput::Focus: {
      // Another program's window takes the keyboard, once a window has it
      // and the other one shows.
      bool held = WaitFor(
          [&] {
            Window focus = 0;
            int revert;
            XGetInputFocus(dpy, &focus, &revert);
            return focus != None && focus != PointerRoot && focus != DefaultRootWindow(dpy);
          },
          5000);
      // A wait that ran out gives false and makes no second window. The window is kept in m_other
      // so that LeftBehind and WindowsOnlyOver pass over it.
      m_other = held ? FocusElsewhere(dpy) : 0;
      return m_other != 0;
    }
    case SessionInput::Motion:
      break;
  }
  return false;
}

bool X11Session::Move(int x, int y) {
  MovePointer(Dpy(), x, y);
  return true;
}

void X11Session::Kill() { m_x->Kill(); }

void X11Session::Freeze(bool frozen) {
  // A pid of 0 would signal the tests' own process group and -1 every process they may signal,
  // hence the check. A stopped server keeps its connections open, so its clients wait rather than
  // lose it.
  if (m_x->Pid() > 0) kill(m_x->Pid(), frozen ? SIGSTOP : SIGCONT);
}

std::string X11Session::LendWindow(const Area& area) {
  m_lent = XCreateSimpleWindow(Dpy(), DefaultRootWindow(Dpy()), area.x, area.y,
                               (unsigned)area.width, (unsigned)area.height, 0, 0, 0);
  XMapWindow(Dpy(), m_lent);
  // The id is for another program, on a connection of its own, so the server must have made the
  // window before the id goes out.
  XSync(Dpy(), False);
  return std::to_string(m_lent);
}

bool X11Session::WindowOver(const Area& area) const {
  return harness::WindowOver(Dpy(), area) != 0;
}

bool X11Session::ClockActive(const Monitor& primary) const {
  Window clock = harness::WindowOver(Dpy(), AreaOf(primary));
  // Without the test for 0, no window over the monitor and a focus of None would compare equal and
  // count as active.
  return clock && HasXFocus(Dpy(), clock);
}

// Lists the sizes of the windows left, each after a space: one of 800 x 600 gives " 800x600", none
// gives an empty string.
std::string X11Session::LeftBehind() const {
  std::string left;
  for (Window w : TopLevels(Dpy())) {
    int width = 0, height = 0;
    // Windows the session made itself do not count, nor does a window manager's frame around the
    // desktop, which is then the top-level window in its place.
    if (w != m_desktop && w != m_other && w != m_lent &&
        !(m_desktop && Holds(Dpy(), w, m_desktop)) && Ours(Dpy(), w) &&
        WindowSize(Dpy(), w, &width, &height))
      left += " " + std::to_string(width) + "x" + std::to_string(height);
  }
  return left;
}

bool X11Session::WindowsOnlyOver(const Layout& layout) const {
  Display* dpy = Dpy();
  for (Window w : TopLevels(dpy)) {
    if (w == m_desktop || w == m_other || w == m_lent || !Ours(dpy, w)) continue;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) continue;  // gone meanwhile
    // One match is enough: the whole screen or exactly one monitor. With two monitors of 800 x 600
    // side by side on a screen of 1600 x 600, a window of 1600 x 600 at 0,0 or of 800 x 600 at
    // 800,0 passes, while 800 x 300 at 0,0 makes the result false.
    bool over = a.x == 0 && a.y == 0 && a.width == DisplayWidth(dpy, DefaultScreen(dpy)) &&
                a.height == DisplayHeight(dpy, DefaultScreen(dpy));
    for (const Monitor& m : layout.monitors)
      over = over || (a.x == m.x && a.y == m.y && a.width == m.width && a.height == m.height);
    if (!over) return false;
  }
  return true;
}

std::unique_ptr<Xorg> XorgWith(const std::vector<Output>& outputs) {
  auto x = std::make_unique<Xorg>();
  if (!x->SetOutputs(outputs)) throw std::runtime_error("Xorg did not light the outputs");
  return x;
}

std::vector<Output> Outputs(const Layout& layout) {
  std::vector<Output> outputs;
  for (const Monitor& m : layout.monitors)
    outputs.push_back(Output{m.x, m.y, m.width, m.height, m.primary});
  return outputs;
}

void SetXvfbMonitors(Display* dpy, const Layout& layout) {
  // No outputs (the 0) stand behind these monitors. One structure serves for all of them, as
  // XRRSetMonitor copies its values into the request.
  XRRMonitorInfo* m = XRRAllocateMonitor(dpy, 0);
  m->mwidth = m->mheight = 100;
  for (const Monitor& mon : layout.monitors) {
    // RandR knows a monitor by its name, and setting a name that exists replaces that monitor, so
    // the layout's names must differ.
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

Window WindowOver(Display* dpy, const Area& area) {
  for (Window w : TopLevels(dpy)) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, w, &a) && a.x == area.x && a.y == area.y &&
        a.width == area.width && a.height == area.height)
      return w;
  }
  return 0;
}

bool AllBlack(Display* dpy, const Area& area) {
  return AllOf(Capture(dpy, DefaultRootWindow(dpy), area), 0);
}

bool Ours(Display* dpy, Window w) {
  XClassHint hint = {};
  bool named = false;
  if (XGetClassHint(dpy, w, &hint)) {
    // The name alone is enough, so even a 1 x 1 window counts when it bears it. Both strings are
    // the caller's to free.
    named = hint.res_name && std::string(hint.res_name) == "vesmor.scr";
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  int width, height;
  // Either side above 1 will do: 10 x 1 counts, an unnamed 1 x 1 does not, nor does an unnamed
  // window whose size cannot be read.
  return named || (WindowSize(dpy, w, &width, &height) && (width > 1 || height > 1));
}

bool Holds(Display* dpy, Window frame, Window w) {
  // Searches the whole tree below frame, depth first. The frame itself is not compared, so a
  // window does not hold itself.
  for (Window child : Children(dpy, frame))
    if (child == w || Holds(dpy, child, w)) return true;
  return false;
}

namespace {

// The window that has the keyboard, or the top-level window holding it.
Window FocusTopLevel(Display* dpy) {
  Window focus = 0, root = DefaultRootWindow(dpy);
  int revert;
  XGetInputFocus(dpy, &focus, &revert);
  // Climbs from parent to parent until the next one is the root. No focus, PointerRoot and the
  // root itself skip the loop and are returned as they are.
  for (Window w = focus; w && w != root && w != PointerRoot;) {
    Window r, parent, *kids = nullptr;
    unsigned n;
    if (!XQueryTree(dpy, w, &r, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    if (parent == root) return w;
    w = parent;
  }
  return focus;
}

// Every X11 input, on an Xvfb and on Xorg's outputs.
SessionKind X11Kind(const char* name, std::function<std::unique_ptr<Session>(int, int)> make,
                    std::function<std::unique_ptr<Session>(const Layout&)> makeLayout) {
  SessionKind kind;
  kind.name = name;
  kind.make = std::move(make);
  kind.can = {Can::Key,
              Can::AltKey,
              Can::LeftButton,
              Can::MiddleButton,
              Can::RightButton,
              Can::Motion,
              Can::Focus,
              Can::WatchEachSecond,
              Can::Signal,
              Can::OverlappingLayouts,
              Can::TellWindows,
              Can::TellActive,
              Can::TellLeftBehind,
              Can::KillEarly,
              Can::Freeze,
              Can::RunOnX11,
              Can::LendWindow,
              Can::FirstReportMoves};
  kind.makeLayout = std::move(makeLayout);
  return kind;
}

// Xorg's dummy outputs, lit as the layout's monitors (or one of the size):
// real RandR outputs, as a desk's monitors are, which change as a desk's
// do (the screen growing and shrinking with them).
class XorgSession : public X11Session {
 public:
  XorgSession(int width, int height) : X11Session(XorgWith({{0, 0, width, height, true}}), false) {}
  explicit XorgSession(const Layout& layout) : X11Session(XorgWith(Outputs(layout)), true) {}
  bool SetMonitors(const Layout& layout) override {
    // Both constructors take their server from XorgWith, so the cast holds. A failure is returned
    // here, where XorgWith would throw.
    return static_cast<Xorg&>(*m_x).SetOutputs(Outputs(layout));
  }
};

// The Linux program on an Xvfb: one screen (also of 16 bits a pixel), or
// RandR 1.5 monitors.
SessionKind XvfbKind() {
  SessionKind kind = X11Kind(
      "X11",
      [](int width, int height) -> std::unique_ptr<Session> {
        return std::make_unique<X11Session>(width, height);
      },
      [](const Layout& layout) -> std::unique_ptr<Session> {
        return std::make_unique<X11Session>(layout);
      });
  kind.makeShallow = [](int width, int height) -> std::unique_ptr<Session> {
    return std::make_unique<X11Session>(width, height, 16);
  };
  return kind;
}

SessionKind XorgKind() {
  SessionKind kind = X11Kind(
      "Xorg",
      [](int width, int height) -> std::unique_ptr<Session> {
        return std::make_unique<XorgSession>(width, height);
      },
      [](const Layout& layout) -> std::unique_ptr<Session> {
        return std::make_unique<XorgSession>(layout);
      });
  kind.unavailable = NoXorg;
  kind.can.insert({Can::ChangeMonitors, Can::UnplugMonitors});
  return kind;
}

// Runs as the test program loads. The && registers the Xorg kind after the X11 one, and only if
// that call returned true.
const bool kRegistered = RegisterSession(XvfbKind()) && RegisterSession(XorgKind());

}  // namespace

// The window must be a top-level one: for a client inside a window manager's frame the climb ends
// at the frame, which does not equal the client.
bool HasXFocus(Display* dpy, Window w) { return FocusTopLevel(dpy) == w; }

}  // namespace harness
