// The X11 sessions: the Linux program on an Xvfb (one screen, or RandR 1.5
// monitors) or on Xorg's dummy outputs; the Wine session builds on them.
// With them, what the X11 tests read of monitors and windows.
#ifndef VESMOR_X11_SESSION_H
#define VESMOR_X11_SESSION_H

#include <memory>

#include "monitors.h"
#include "session.h"
#include "xserver.h"

namespace harness {

class X11Session : public Session {
 public:
  // One screen of the size on an Xvfb, of the depth in bits a pixel.
  X11Session(int width, int height, int depth = 24);
  // The layout as RandR 1.5 monitors of an Xvfb, over a white desktop.
  explicit X11Session(const Layout& layout);
  std::vector<std::string> Env() const override;
  Image Screen() const override;
  Image ScreenArea(const Area& area) const override;
  bool Give(SessionInput input) override;
  bool Move(int x, int y) override;
  void Kill() override;
  void Freeze(bool frozen) override;
  std::string LendWindow(const Area& area) override;
  bool WindowOver(const Area& area) const override;
  bool ClockActive(const Monitor& primary) const override;
  std::string LeftBehind() const override;
  bool WindowsOnlyOver(const Layout& layout) const override;

 protected:
  // On the server, over a white desktop when desktop is true.
  X11Session(std::unique_ptr<XServer> x, bool desktop);
  Display* Dpy() const { return m_x->Dpy(); }

  std::unique_ptr<XServer> m_x;
  Window m_desktop = 0;  // under the saver, when made with a layout
  Window m_other = 0;    // another program's, when one took the keyboard
  Window m_lent = 0;     // a host's, lent to the program
};

// An Xorg lighting the outputs; throws when they cannot be lit.
std::unique_ptr<Xorg> XorgWith(const std::vector<Output>& outputs);
// The layout's monitors as outputs.
std::vector<Output> Outputs(const Layout& layout);
// Sets the monitors as RandR 1.5 monitors (Xvfb).
void SetXvfbMonitors(Display* dpy, const Layout& layout);

// A mapped top-level window exactly over the area, or 0.
Window WindowOver(Display* dpy, const Area& area);
// Every pixel of the area of the screen is black.
bool AllBlack(Display* dpy, const Area& area);
// A window the saver's process could have left: anything bigger than the
// 1 x 1 helper windows that Wine keeps for itself, or named after it.
bool Ours(Display* dpy, Window w);
// Whether w is inside frame (a window manager's frame holds its client).
bool Holds(Display* dpy, Window frame, Window w);
// The keyboard's X focus is on the window or inside it.
bool HasXFocus(Display* dpy, Window w);

}  // namespace harness

#endif
