// The Linux program on a headless sway: the layer shell, virtual input.
#include "session.h"
#include "sway.h"

namespace harness {

namespace {

class SwaySession : public Session {
 public:
  SwaySession(int width, int height) : m_sway(width, height) {}
  std::vector<std::string> Env() const override { return m_sway.Env(); }
  Image Screen() const override { return m_sway.Shot("HEADLESS-1"); }
  bool Key() override { return m_sway.Key(); }
  bool Click() override { return m_sway.Msg("seat - cursor press button1"); }
  bool Move(int x, int y) override {
    return m_sway.Msg("seat - cursor set " + std::to_string(x) + " " + std::to_string(y));
  }
  void Kill() override { m_sway.Kill(); }
  // It composes the next frame on its own schedule.
  int FrameDelayMs() const override { return 100; }

 private:
  Sway m_sway;
};

const bool kRegistered =
    RegisterSession({"Sway",
                     [](int width, int height) -> std::unique_ptr<Session> {
                       return std::make_unique<SwaySession>(width, height);
                     },
                     {SessionInput::Key, SessionInput::Click, SessionInput::Motion},
                     true});

}  // namespace

}  // namespace harness
