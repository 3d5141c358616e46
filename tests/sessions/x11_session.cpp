// The Linux program on an Xvfb of its own.
#include "x11_session.h"

namespace harness {

X11Session::X11Session(int width, int height) : m_x(width, height) {}
std::vector<std::string> X11Session::Env() const { return SaverEnv(m_x); }
Image X11Session::Screen() const { return Capture(m_x.Dpy(), DefaultRootWindow(m_x.Dpy())); }
bool X11Session::Key() {
  PressKey(m_x.Dpy(), "a");
  return true;
}
bool X11Session::Click() {
  harness::Click(m_x.Dpy(), 1);
  return true;
}
bool X11Session::Move(int x, int y) {
  MovePointer(m_x.Dpy(), x, y);
  return true;
}
void X11Session::Kill() { m_x.Kill(); }

namespace {

const bool kRegistered =
    RegisterSession({"X11",
                     [](int width, int height) -> std::unique_ptr<Session> {
                       return std::make_unique<X11Session>(width, height);
                     },
                     {SessionInput::Key, SessionInput::Click, SessionInput::Motion},
                     true});

}  // namespace

}  // namespace harness
