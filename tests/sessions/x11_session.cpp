// The Linux program on an Xvfb of its own.
#include "x11_session.h"

namespace harness {

X11Session::X11Session(int width, int height) : m_x(width, height) {}
std::vector<std::string> X11Session::Env() const { return SaverEnv(m_x); }
Image X11Session::Screen() const { return Capture(m_x.Dpy(), DefaultRootWindow(m_x.Dpy())); }
bool X11Session::Give(SessionInput input) {
  Display* dpy = m_x.Dpy();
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
      return held && FocusElsewhere(dpy);
    }
    case SessionInput::Motion:
      break;
  }
  return false;
}
bool X11Session::Move(int x, int y) {
  MovePointer(m_x.Dpy(), x, y);
  return true;
}
void X11Session::Kill() { m_x.Kill(); }

namespace {

const bool kRegistered = RegisterSession({"X11",
                                          [](int width, int height) -> std::unique_ptr<Session> {
                                            return std::make_unique<X11Session>(width, height);
                                          },
                                          EverySessionInput(), true});

}  // namespace

}  // namespace harness
