// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include "layouts.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace layouts {

using namespace harness;

const Layout kTwo = {"Two", {{"RIGHT", 640, 0, 640, 480, true}, {"LEFT", 0, 0, 640, 480, false}}};
const Layout kThree = {"Three",
                       {{"MIDDLE", 640, 480, 640, 480, true},
                        {"LEFT", 0, 480, 640, 480, false},
                        {"ABOVE", 640, 0, 640, 480, false}}};

namespace {

const char* const kInputNames[] = {"Key", "Click", "Motion"};

}  // namespace

Window WindowOver(Display* dpy, const Monitor& mon) {
  for (Window w : TopLevels(dpy)) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, w, &a) && a.x == mon.x && a.y == mon.y && a.width == mon.width &&
        a.height == mon.height)
      return w;
  }
  return 0;
}

namespace {

// The top-level windows where they are, for a failure's message.
std::string Windows(Display* dpy) {
  std::string list = "top-level windows:";
  for (Window w : TopLevels(dpy)) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) continue;
    list += " " + std::to_string(a.width) + "x" + std::to_string(a.height) + "+" +
            std::to_string(a.x) + "+" + std::to_string(a.y) +
            (a.map_state == IsViewable ? "" : " (unmapped)");
  }
  return list;
}

}  // namespace

Area AreaOf(const Monitor& mon) { return Area{mon.x, mon.y, mon.width, mon.height}; }

bool AllBlack(Display* dpy, const Monitor& mon) {
  Image area = Capture(dpy, DefaultRootWindow(dpy), AreaOf(mon));
  if (area.pixels.empty()) return false;
  for (uint32_t p : area.pixels)
    if (p != 0) return false;
  return true;
}

namespace {

// The window that has the keyboard, or the top-level window holding it.
Window FocusTopLevel(Display* dpy) {
  Window focus = 0, root = DefaultRootWindow(dpy);
  int revert;
  XGetInputFocus(dpy, &focus, &revert);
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

}  // namespace

bool Ours(Display* dpy, Window w) {
  XClassHint hint = {};
  bool named = false;
  if (XGetClassHint(dpy, w, &hint)) {
    named = hint.res_name && std::string(hint.res_name) == "vesmor.scr";
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  int width, height;
  return named || (WindowSize(dpy, w, &width, &height) && (width > 1 || height > 1));
}

bool Holds(Display* dpy, Window frame, Window w) {
  for (Window child : Children(dpy, frame))
    if (child == w || Holds(dpy, child, w)) return true;
  return false;
}

bool HasXFocus(Display* dpy, Window clock) { return FocusTopLevel(dpy) == clock; }

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << CaseName(c); }

std::string CaseName(const LayoutCase& c) {
  return std::string(c.layout.name) + kInputNames[(int)c.input];
}

std::vector<LayoutCase> AllCases() {
  std::vector<LayoutCase> cases;
  for (const Layout* layout : {&kTwo, &kThree})
    for (Input input : {Input::Key, Input::Click, Input::Motion})
      cases.push_back(LayoutCase{*layout, input});
  return cases;
}

void ScreenSize(const Layout& layout, int* width, int* height) {
  *width = *height = 0;
  for (const Monitor& m : layout.monitors) {
    *width = std::max(*width, m.x + m.width);
    *height = std::max(*height, m.y + m.height);
  }
}

void SetXvfbMonitors(Display* dpy, const Layout& layout) {
  XRRMonitorInfo* m = XRRAllocateMonitor(dpy, 0);
  m->mwidth = m->mheight = 100;
  for (const Monitor& mon : layout.monitors) {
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

std::vector<Output> Outputs(const Layout& layout) {
  std::vector<Output> outputs;
  for (const Monitor& m : layout.monitors)
    outputs.push_back(Output{m.x, m.y, m.width, m.height, m.primary});
  return outputs;
}

void RestPointer(Display* dpy, const Layout& layout) {
  const Monitor& other = layout.monitors.back();
  MovePointer(dpy, other.x + 100, other.y + 100);
  XSync(dpy, False);
}

void ExpectSaverOverMonitors(Display* dpy, Process& saver, const Layout& layout, Input input,
                             Window desktop, const std::function<bool(const std::string&)>& timeOk,
                             const std::function<bool(Window)>& clockActive) {
  auto started = std::chrono::steady_clock::now();
  const Monitor& primary = layout.monitors[0];
  Window clock = 0;
  ASSERT_TRUE(WaitFor([&] { return (clock = WindowOver(dpy, primary)) != 0; }, 30000))
      << "no window over the primary monitor; " << Windows(dpy) << "\nthe saver "
      << (saver.Running() ? "runs" : "has ended") << ", its standard error:\n"
      << saver.Stderr();
  // (The white desktop shows through until the first frame.) Read off the
  // screen: under Wine on a real server OpenGL draws into a window of Wine's
  // own inside the clock's, which reads back stale.
  std::string shown;
  EXPECT_TRUE(WaitFor(
      [&] {
        Image screen = Capture(dpy, DefaultRootWindow(dpy), AreaOf(primary));
        return timeOk(shown = DecodeFace(screen).digits);
      },
      10000))
      << "the clock shows " << shown;
  for (size_t i = 1; i < layout.monitors.size(); ++i) {
    const Monitor& mon = layout.monitors[i];
    EXPECT_TRUE(WaitFor([&] { return WindowOver(dpy, mon) != 0; }, 10000)) << mon.name;
    EXPECT_TRUE(WaitFor([&] { return AllBlack(dpy, mon); }, 10000)) << mon.name;
  }

  // Nothing but the user ends it: five seconds on it runs, and the clock
  // window is the active one.
  std::this_thread::sleep_until(started + std::chrono::seconds(5));
  ASSERT_TRUE(saver.Running()) << "ended by itself";
  EXPECT_TRUE(clockActive(clock)) << "the clock window is not the active one";

  // Input over the last monitor; the pointer's first report there only
  // tells where it rests (nothing moves where it rests already).
  const Monitor& other = layout.monitors.back();
  MovePointer(dpy, other.x + 100, other.y + 100);
  ASSERT_TRUE(WaitForNextFrame(dpy, DefaultRootWindow(dpy), AreaOf(primary), 5000));
  ASSERT_TRUE(saver.Running()) << "ended when the pointer came to rest";
  switch (input) {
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
  EXPECT_EQ(saver.Wait(kInputEndsItMs), std::optional<int>(0));
  // Every window of its own went with it: at once, or as soon as the server
  // has taken the closed connection's windows away (it may answer this
  // client's queries first).
  std::vector<Window> left;
  EXPECT_TRUE(WaitFor(
      [&] {
        left.clear();
        for (Window w : TopLevels(dpy))
          if (w != desktop && !Holds(dpy, w, desktop) && Ours(dpy, w)) left.push_back(w);
        return left.empty();
      },
      1000))
      << left.size() << " windows left";
}

}  // namespace layouts
