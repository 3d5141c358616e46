// The Linux program on a headless sway: the layer shell, virtual input. No
// other surface can take the keyboard from the saver's on the overlay layer
// there (sway 1.7 keeps it with the first exclusive one).
#include "session.h"
#include "sway.h"

namespace harness {

namespace {

class SwaySession : public Session {
 public:
  SwaySession(int width, int height) : m_sway(width, height) {}
  std::vector<std::string> Env() const override { return m_sway.Env(); }
  Image Screen() const override { return m_sway.Shot("HEADLESS-1"); }
  bool Give(SessionInput input) override {
    switch (input) {
      case SessionInput::Key:
        return m_sway.Key();
      case SessionInput::AltKey:
        return m_sway.Key("Alt_L");
      case SessionInput::LeftButton:
        return m_sway.Msg("seat - cursor press button1");
      case SessionInput::MiddleButton:
        return m_sway.Msg("seat - cursor press button2");
      case SessionInput::RightButton:
        return m_sway.Msg("seat - cursor press button3");
      default:
        return false;
    }
  }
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
                     {SessionInput::Key, SessionInput::AltKey, SessionInput::LeftButton,
                      SessionInput::MiddleButton, SessionInput::RightButton, SessionInput::Motion},
                     true});

}  // namespace

}  // namespace harness
