// The Linux program on a headless weston 10: no layer shell, so the
// program takes its fullscreen form on a real compositor, whose pixman
// renderer shows the surface as drawn. Its screenshots are slow, and it
// has no input devices and offers no virtual ones.
#include "session.h"
#include "weston.h"

namespace harness {

namespace {

class WestonSession : public Session {
 public:
  WestonSession(int width, int height) : m_weston(width, height) {}
  std::vector<std::string> Env() const override { return m_weston.Env(); }
  Image Screen() const override { return m_weston.Shot(); }
  void Kill() override { m_weston.Kill(); }
  void Freeze(bool frozen) override { m_weston.Hold(frozen); }

 private:
  Weston m_weston;
};

const bool kRegistered = RegisterSession([] {
  SessionKind kind;
  kind.name = "Weston";
  kind.make = [](int width, int height) -> std::unique_ptr<Session> {
    return std::make_unique<WestonSession>(width, height);
  };
  kind.can = {Can::Signal, Can::KillEarly, Can::Freeze};
  return kind;
}());

}  // namespace

}  // namespace harness
