/*
 * Turns a session kind into a running display server or compositor that a scenario can drive
 * through the one Session interface. MakeSession picks the class, and each class starts its server
 * by constructing the member that owns it, then forwards the environment, the screen, input and
 * the kill to that member. The server therefore lives as long as the session object. Wine reuses
 * the X11 session's screen and input and replaces the command line and environment.
 */
#include "session.h"

#include <X11/Xlib.h>
#include <linux/input-event-codes.h>

#include "kwin.h"
#include "sway.h"
#include "weston.h"
#include "wine.h"

namespace harness {

const char* Name(SessionKind kind) {
  // Indexed by the enum's value, so the order must match SessionKind: Wine is 4 and takes the
  // fifth name. A new kind needs its name at the same position.
  static const char* const kNames[] = {"X11", "Sway", "Weston", "Kwin", "Wine"};
  return kNames[(int)kind];
}

// The program's path comes first, as argv[0]: {"/s"} becomes the path followed by "/s".
std::vector<std::string> Session::Program(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {SaverPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

namespace {

class X11Session : public Session {
 public:
  X11Session(int width, int height) : m_x(width, height) {}
  std::vector<std::string> Env() const override { return SaverEnv(m_x); }
  Image Screen() const override { return Capture(m_x.Dpy(), DefaultRootWindow(m_x.Dpy())); }
  bool Key() override {
    PressKey(m_x.Dpy(), "a");
    return true;
  }
  bool Click() override {
    // The qualifier is needed: inside the class, plain Click finds this member, which takes no
    // arguments.
    harness::Click(m_x.Dpy(), 1);
    return true;
  }
  bool Move(int x, int y) override {
    MovePointer(m_x.Dpy(), x, y);
    return true;
  }
  void Kill() override { m_x.Kill(); }

 protected:
  // Protected, since WineSession builds its environment from the same server.
  Xvfb m_x;
};

class SwaySession : public Session {
 public:
  SwaySession(int width, int height) : m_sway(width, height) {}
  std::vector<std::string> Env() const override { return m_sway.Env(); }
  Image Screen() const override { return m_sway.Shot("HEADLESS-1"); }
  bool Key() override { return m_sway.Key(); }
  bool Click() override { return m_sway.Msg("seat - cursor press button1"); }
  bool Move(int x, int y) override {
    // Move(100, 60) sends "seat - cursor set 100 60".
    return m_sway.Msg("seat - cursor set " + std::to_string(x) + " " + std::to_string(y));
  }
  void Kill() override { m_sway.Kill(); }
  // It composes the next frame on its own schedule.
  int FrameDelayMs() const override { return 100; }

 private:
  Sway m_sway;
};

// A headless weston has no input devices and offers no virtual ones.
class WestonSession : public Session {
 public:
  WestonSession(int width, int height) : m_weston(width, height) {}
  std::vector<std::string> Env() const override { return m_weston.Env(); }
  Image Screen() const override { return m_weston.Shot(); }
  bool Key() override { return false; }
  void Kill() override { m_weston.Kill(); }

 private:
  Weston m_weston;
};

// KWin's fake input gives keys; its buttons reach no client and its
// motions only now and then.
class KwinSession : public Session {
 public:
  KwinSession(int width, int height) : m_kwin(width, height, 1) {}
  std::vector<std::string> Env() const override { return m_kwin.Env(); }
  Image Screen() const override { return m_kwin.Shot(); }
  bool Key() override { return m_kwin.Input({"key", std::to_string(KEY_A)}); }
  void Kill() override { m_kwin.Kill(); }

 private:
  Kwin m_kwin;
};

// The Windows program under Wine on an Xvfb.
class WineSession : public X11Session {
 public:
  WineSession(int width, int height) : X11Session(width, height) {
    // The Xvfb is already up here. A throw destroys it with the base class, but this class's
    // destructor, and so EndWine, does not run.
    if (std::string why = NoWine(); !why.empty()) throw std::runtime_error(why);
  }
  // Runs before the base class destroys m_x, so EndWine is called while the Xvfb object still
  // exists.
  ~WineSession() override { EndWine(); }
  std::vector<std::string> Program(const std::vector<std::string>& args) const override {
    return WineSaver(args);
  }
  std::vector<std::string> Env() const override { return WineEnv(m_x); }
  int CloseDelayMs() const override { return kUnmanagedWineCloseDelayMs; }
  // Wine writes its own errors there (its Xlib says when the connection
  // broke).
  bool StderrIsTheProgramsAlone() const override { return false; }
};

}  // namespace

std::unique_ptr<Session> MakeSession(SessionKind kind, int width, int height) {
  switch (kind) {
    case SessionKind::X11:
      return std::make_unique<X11Session>(width, height);
    case SessionKind::Sway:
      return std::make_unique<SwaySession>(width, height);
    case SessionKind::Weston:
      return std::make_unique<WestonSession>(width, height);
    case SessionKind::Kwin:
      return std::make_unique<KwinSession>(width, height);
    case SessionKind::Wine:
      return std::make_unique<WineSession>(width, height);
  }
  // Reached only by a value outside the enum, as each named kind returns above.
  return nullptr;
}

}  // namespace harness
