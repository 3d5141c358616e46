// The Linux program on a headless labwc: the layer shell, keys alone.
#include <memory>
#include <optional>

#include "labwc.h"
#include "session.h"

namespace harness {

namespace {

// Hands each call on to the one Labwc it owns, whose constructor returns only once the desktop
// shows, so a session that was made is ready for use.
class LabwcSession : public Session {
 public:
  LabwcSession(int width, int height) : m_labwc(width, height) {}
  std::vector<std::string> Env() const override { return m_labwc.Env(); }
  Image Screen() const override { return m_labwc.Shot(); }
  bool Give(SessionInput input) override {
    if (input == SessionInput::Key) return m_labwc.Key();
    if (input == SessionInput::AltKey) return m_labwc.Key("Alt_L");
    return false;
  }
  // What shows more than the desktop and a cursor.
  std::string LeftBehind() const override {
    // Judged from the pixels alone, so the answer names the output and not a window.
    return ShowsTheDesktop(m_labwc.Shot()) ? "" : "over HEADLESS-1";
  }
  void Kill() override { m_labwc.Kill(); }
  void Freeze(bool frozen) override { m_labwc.Hold(frozen); }
  bool Lock(bool locked) override {
    // m_lock carries the swaylock from the call that locks to the one that unlocks; the lambda
    // takes a new shot whenever it is called.
    return LockWithSwaylock(m_lock, locked, m_labwc.Env(), [&] { return m_labwc.Shot(); });
  }
  int FrameDelayMs() const override { return 100; }

 private:
  Labwc m_labwc;
  // Members are destroyed in reverse order, so this must stay declared after m_labwc.
  std::optional<Swaylock> m_lock;  // swaylock, gone before its labwc
};

const bool kRegistered = RegisterSession([] {
  SessionKind kind;
  kind.name = "Labwc";
  kind.make = [](int width, int height) -> std::unique_ptr<Session> {
    return std::make_unique<LabwcSession>(width, height);
  };
  kind.can = {Can::Key,          Can::AltKey,         Can::WatchEachSecond,
              Can::Signal,       Can::TellLeftBehind, Can::KillEarly,
              Can::Freeze,       Can::Lock,           Can::Unlock,
              Can::TellActivity, Can::IdleDaemon};
  // The function itself, not its answer: Cannot calls it later, before a session is made.
  kind.unavailable = Labwc::Unavailable;
  return kind;
}());

}  // namespace

}  // namespace harness
