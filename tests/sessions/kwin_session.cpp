// The Linux program on a virtual KWin 5.27, read back through its
// screenshot interface (slowly). Its fake input gives keys; its buttons
// reach no client and its motions only now and then.
#include <linux/input-event-codes.h>

#include "kwin.h"
#include "session.h"

namespace harness {

namespace {

class KwinSession : public Session {
 public:
  // With KDE's own lock screen, which a user alone unlocks.
  KwinSession(int width, int height) : m_kwin(width, height, 1, true) {}
  std::vector<std::string> Env() const override { return m_kwin.Env(); }
  Image Screen() const override { return m_kwin.Shot(); }
  bool Give(SessionInput input) override {
    if (input == SessionInput::Key) return m_kwin.Input({"key", std::to_string(KEY_A)});
    if (input == SessionInput::AltKey) return m_kwin.Input({"key", std::to_string(KEY_LEFTALT)});
    return false;
  }
  bool Lock(bool locked) override { return locked && m_kwin.Lock(); }
  void Kill() override { m_kwin.Kill(); }
  void Freeze(bool frozen) override { m_kwin.Hold(frozen); }

 private:
  Kwin m_kwin;
};

const bool kRegistered = RegisterSession([] {
  SessionKind kind;
  kind.name = "Kwin";
  kind.make = [](int width, int height) -> std::unique_ptr<Session> {
    return std::make_unique<KwinSession>(width, height);
  };
  kind.can = {Can::Key,    Can::AltKey, Can::Signal,       Can::KillEarly,
              Can::Freeze, Can::Lock,   Can::TellActivity, Can::IdleDaemon};
  return kind;
}());

}  // namespace

}  // namespace harness
