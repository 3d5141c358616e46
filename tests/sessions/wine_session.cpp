// The Windows program under Wine, on an Xvfb as the X11 session's. Where
// the Windows build is not made, it does not run.
#include "session.h"
#include "wine.h"
#include "x11_session.h"

namespace harness {

namespace {

class WineSession : public X11Session {
 public:
  WineSession(int width, int height) : X11Session(width, height) {
    if (std::string why = NoWine(); !why.empty()) throw std::runtime_error(why);
  }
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

const bool kRegistered =
    RegisterSession({"Wine",
                     [](int width, int height) -> std::unique_ptr<Session> {
                       return std::make_unique<WineSession>(width, height);
                     },
                     // Another program taking the focus is wine_tests' (WineSaverTest), in
                     // the order that test takes it.
                     {SessionInput::Key, SessionInput::AltKey, SessionInput::LeftButton,
                      SessionInput::MiddleButton, SessionInput::RightButton, SessionInput::Motion},
                     true,
                     [] { return NoWindowsBuild(WineScr()); }});

}  // namespace

}  // namespace harness
