// Monitor layouts and what the saver must do over them, shared by the
// Linux program's tests (on Xvfb's RandR 1.5 monitors and on a real
// server's outputs) and the Windows program's under Wine.
#ifndef VESMOR_TESTS_LAYOUTS_H
#define VESMOR_TESTS_LAYOUTS_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "image.h"
#include "process.h"
#include "xserver.h"

namespace layouts {

struct Monitor {
  const char* name;
  int x, y, width, height;  // root coordinates
  bool primary;
};

struct Layout {
  const char* name;
  std::vector<Monitor> monitors;  // the primary one first
};

// Two monitors side by side, the right one primary; and three, with one
// left of and one above the primary, so that they lie at negative
// coordinates from its corner.
extern const Layout kTwo;
extern const Layout kThree;

// What closes the saver, over the last monitor of the layout.
enum class Input { Key, Click, Motion };

struct LayoutCase {
  Layout layout;
  Input input;
};
std::ostream& operator<<(std::ostream& os, const LayoutCase& c);
std::string CaseName(const LayoutCase& c);
// Every layout with every input.
std::vector<LayoutCase> AllCases();

// The screen that holds the layout.
void ScreenSize(const Layout& layout, int* width, int* height);

// The layout as RandR 1.5 monitors (Xvfb) or as lit outputs (Xorg).
void SetXvfbMonitors(Display* dpy, const Layout& layout);
std::vector<harness::Output> Outputs(const Layout& layout);

// Puts the pointer where ExpectSaverOverMonitors lets it rest, over the
// last monitor; done before the saver starts where a window appearing
// under the pointer reports it (Wine under a window manager), so that the
// first report is where it rests.
void RestPointer(Display* dpy, const Layout& layout);

// With the saver started over the layout (a white desktop under it): five
// seconds on it still runs, and clockActive(clock window) holds; the
// clock, showing a time that timeOk accepts, covers the primary monitor;
// every other monitor is black; the pointer coming to rest over the last
// monitor leaves it running, and then the input ends it with exit code 0,
// taking every window of its own with it.
void ExpectSaverOverMonitors(Display* dpy, harness::Process& saver, const Layout& layout,
                             Input input, Window desktop,
                             const std::function<bool(const std::string&)>& timeOk,
                             const std::function<bool(Window)>& clockActive);

// A mapped top-level window exactly over the monitor, or 0.
Window WindowOver(Display* dpy, const Monitor& mon);
// Every pixel of the monitor's area of the screen is black.
bool AllBlack(Display* dpy, const Monitor& mon);
// The monitor's rectangle of the screen.
harness::Area AreaOf(const Monitor& mon);
// A window the saver's process could have left: anything bigger than the
// 1 x 1 helper windows that Wine keeps for itself, or named after it.
bool Ours(Display* dpy, Window w);

// Whether w is inside frame (a window manager's frame holds its client).
bool Holds(Display* dpy, Window frame, Window w);

// The keyboard's X focus is on the clock window (the Linux program).
bool HasXFocus(Display* dpy, Window clock);

}  // namespace layouts

#endif
