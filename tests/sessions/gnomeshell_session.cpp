// The Linux program on a headless gnome-shell (43, 48): GNOME's own shell,
// with no layer shell, so the program takes its fullscreen form there. Its
// screen is read through the shell's screenshot interface (slowly), keys
// come through mutter's remote-desktop interface. The overview open at
// login is closed first, as the companion that starts the saver there does
// (its own test starts with it open).
#include <linux/input-event-codes.h>

#include <memory>
#include <stdexcept>

#include "mutter.h"
#include "session.h"

namespace harness {

namespace {

class GnomeShellSession : public Session {
 public:
  GnomeShellSession(int width, int height) : m_shell(width, height, true) {
    if (!WaitFor([&] { return m_shell.OverviewActive(); }, 20000) || !m_shell.CloseOverview())
      throw std::runtime_error("gnome-shell's overview did not open at login and close");
    // A saver starts when nobody has touched the desk for a while: mutter
    // gives a window that maps just after the user's last input no focus
    // (it says the program is ready instead), and the keyboard's first key
    // was typed as the session came. (After 2 s idle, 1 row of 40 still
    // showed that notice in a sanitizer run.)
    if (!WaitFor([&] { return m_shell.IdleFor(5000); }, 15000))
      throw std::runtime_error("gnome-shell's session never became idle");
  }
  std::vector<std::string> Env() const override { return m_shell.Env(); }
  Image Screen() const override { return m_shell.Shot(); }
  bool Give(SessionInput input) override {
    if (input == SessionInput::Key) return m_shell.Key(KEY_A);
    if (input == SessionInput::AltKey) return m_shell.Key(KEY_LEFTALT);
    return false;
  }
  // Its own lock, which the display manager's stand-in lets it take.
  bool Lock(bool locked) override {
    return m_shell.Lock(locked) && WaitFor([&] { return m_shell.Locked() == locked; }, 5000);
  }
  void Kill() override { m_shell.Kill(); }

 private:
  Mutter m_shell;
};

const bool kRegistered = RegisterSession([] {
  SessionKind kind;
  kind.name = "GnomeShell";
  kind.make = [](int width, int height) -> std::unique_ptr<Session> {
    return std::make_unique<GnomeShellSession>(width, height);
  };
  kind.can = {Can::Key, Can::AltKey, Can::Signal, Can::Lock, Can::Unlock};
  kind.unavailable = Mutter::ShellUnavailable;
  kind.cannotHere = [](Can what) {
    return what == Can::Lock || what == Can::Unlock ? Mutter::ShellLockUnavailable()
                                                    : std::string();
  };
  return kind;
}());

}  // namespace

}  // namespace harness
