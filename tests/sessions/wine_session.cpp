// The Windows program under Wine, on an Xvfb as the X11 session's, or with
// a layout on Xorg's outputs (which Wine reads its monitors from) under
// openbox. Where the Windows build is not made, it does not run.

#include "session.h"
#include "wine.h"
#include "x11_session.h"

namespace harness {

namespace {

class WineSession : public X11Session {
 public:
  WineSession(int width, int height, int depth = 24) : X11Session(width, height, depth) {
    CheckWine();
    StartWine(*m_x);
  }
  explicit WineSession(const Layout& layout) : X11Session(XorgWith(Outputs(layout)), false) {
    CheckWine();
    m_wm.emplace(*m_x);
    m_desktop = WhiteDesktop(Dpy());
    // Wine reports the pointer to a window as it appears under it.
    auto [x, y] = RestingPlace(layout);
    MovePointer(Dpy(), x, y);
    XSync(Dpy(), False);
    StartWine(*m_x);
  }
  ~WineSession() override { EndWine(); }
  std::vector<std::string> Program(const std::vector<std::string>& args) const override {
    return WineSaver(args);
  }
  std::vector<std::string> Env() const override { return WineEnv(*m_x); }
  int CloseDelayMs() const override { return m_wm ? 0 : kUnmanagedWineCloseDelayMs; }
  // Wine starts its own processes first.
  int StartDelayMs() const override { return 12000; }
  // Wine writes its own errors there (its Xlib says when the connection
  // broke).
  bool StderrIsTheProgramsAlone() const override { return false; }
  // Windows' own word on which window is active: a program of ours that
  // prints the foreground window's place, size and class.
  bool ClockActive(const Monitor& primary) const override {
    Process reader(Wine({std::string(VESMOR_WINDOWS_DIR) + "/foreground.exe"}), WineEnv(*m_x));
    reader.Wait(30000);
    std::string expected =
        "0 0 " + std::to_string(primary.width) + " " + std::to_string(primary.height) + " Vesmor:";
    // Its one line, after whatever Wine said of its own.
    std::string said = reader.Stderr();
    return said.rfind(expected, 0) == 0 || said.find("\n" + expected) != std::string::npos;
  }

 private:
  static void CheckWine() {
    if (std::string why = NoWine(); !why.empty()) throw std::runtime_error(why);
  }
  std::optional<WindowManager> m_wm;  // gone before the server
};

const bool kRegistered = RegisterSession([] {
  SessionKind kind;
  kind.name = "Wine";
  kind.make = [](int width, int height) -> std::unique_ptr<Session> {
    return std::make_unique<WineSession>(width, height);
  };
  // Another program taking the focus is wine_tests' (WineSaverTest), in
  // the order that test takes it.
  kind.can = {Can::Key,         Can::AltKey,     Can::LeftButton,      Can::MiddleButton,
              Can::RightButton, Can::Motion,     Can::WatchEachSecond, Can::OverlappingLayouts,
              Can::TellWindows, Can::TellActive, Can::TellLeftBehind};
  kind.unavailable = [] { return NoWindowsBuild(WineScr()); };
  kind.makeShallow = [](int width, int height) -> std::unique_ptr<Session> {
    return std::make_unique<WineSession>(width, height, 16);
  };
  kind.makeLayout = [](const Layout& layout) -> std::unique_ptr<Session> {
    return std::make_unique<WineSession>(layout);
  };
  kind.cannotHere = [](Can what) { return what == Can::Layouts ? NoXorg() : std::string(); };
  return kind;
}());

}  // namespace

}  // namespace harness
