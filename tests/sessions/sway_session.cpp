// The Linux program on a headless sway: the layer shell, virtual input. No
// other surface can take the keyboard from the saver's on the overlay layer
// there (sway 1.7 keeps it with the first exclusive one). And the same sway
// through a relay that hides its layer shell, as compositors without one
// are: the program's fullscreen toplevels, one an output.
#include <signal.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "cage.h"
#include "session.h"
#include "sway.h"

namespace harness {

namespace {

class SwaySession : public Session {
 public:
  SwaySession(int width, int height, bool layerShell)
      : m_sway(width, height), m_env(Env(m_sway, layerShell)), m_outputs{{"", "HEADLESS-1"}} {}
  // The layout's monitors as headless outputs, moved so that the primary
  // one is at the layout's origin: Wayland has no primary output, and the
  // program takes the one there for its clock.
  SwaySession(const Layout& layout, bool layerShell)
      : m_sway(layout.monitors[0].width, layout.monitors[0].height),
        m_outputs{{layout.monitors[0].name, "HEADLESS-1"}},
        m_dx(-layout.monitors[0].x),
        m_dy(-layout.monitors[0].y) {
    for (size_t i = 1; i < layout.monitors.size(); ++i) {
      const Monitor& m = layout.monitors[i];
      if (!m_sway.AddOutput(m.width, m.height, m.x + m_dx, m.y + m_dy))
        throw std::runtime_error("sway did not add an output");
      m_outputs[m.name] = m_sway.LastOutput();
    }
    // A surface is told of the pointer as it appears under it.
    auto [x, y] = RestingPlace(layout);
    if (!Move(x, y)) throw std::runtime_error("sway did not place the pointer");
    m_env = Env(m_sway, layerShell);
  }
  std::vector<std::string> Env() const override { return m_env; }
  Image Screen() const override { return m_sway.Shot("HEADLESS-1"); }
  Image ScreenArea(const Area& a) const override {
    return m_sway.ShotArea(std::to_string(a.x + m_dx) + "," + std::to_string(a.y + m_dy) + " " +
                           std::to_string(a.width) + "x" + std::to_string(a.height));
  }
  // Outputs that show more than the desktop and a cursor.
  std::string LeftBehind() const override {
    // The other program that took the keyboard goes first: what is left
    // after it is the saver's.
    if (m_other) {
      kill(m_other->Pid(), SIGTERM);
      m_other->Wait(5000);
    }
    std::string left;
    for (const auto& [monitor, output] : m_outputs)
      if (!ShowsTheDesktop(m_sway.Shot(output))) left += " over " + output;
    return left;
  }
  // Outputs plugged in, reconfigured, then unplugged (sway keeps one at
  // least), all moved so that the primary one is at the origin.
  bool SetMonitors(const Layout& layout) override {
    m_dx = -layout.monitors[0].x;
    m_dy = -layout.monitors[0].y;
    std::map<std::string, std::string> outputs;
    std::vector<const Monitor*> kept;
    for (const Monitor& m : layout.monitors) {
      if (auto it = m_outputs.find(m.name); it != m_outputs.end()) {
        outputs[m.name] = it->second;
        kept.push_back(&m);
        continue;
      }
      if (!m_sway.AddOutput(m.width, m.height, m.x + m_dx, m.y + m_dy)) return false;
      outputs[m.name] = m_sway.LastOutput();
    }
    for (const auto& [monitor, output] : m_outputs)
      if (!outputs.count(monitor) && !m_sway.Msg("output " + output + " unplug")) return false;
    m_outputs = outputs;
    for (const Monitor* m : kept)
      if (!m_sway.Msg("output " + outputs[m->name] + " mode " + std::to_string(m->width) + "x" +
                      std::to_string(m->height) + " pos " + std::to_string(m->x + m_dx) + " " +
                      std::to_string(m->y + m_dy)))
        return false;
    return true;
  }
  bool Give(SessionInput input) override {
    switch (input) {
      case SessionInput::Key:
        return m_sway.Key();
      case SessionInput::AltKey:
        return m_sway.Key("Alt_L");
      case SessionInput::LeftButton:
        return Report() && m_sway.Msg("seat - cursor press button1");
      case SessionInput::MiddleButton:
        return Report() && m_sway.Msg("seat - cursor press button2");
      case SessionInput::RightButton:
        return Report() && m_sway.Msg("seat - cursor press button3");
      case SessionInput::Focus:
        // Another program's toplevel taking the keyboard, as sway gives it
        // to a full-screen one: a second saver's.
        m_other = std::make_unique<Process>(Program({"/s"}), m_env);
        return true;
      default:
        return false;
    }
  }
  // Placed at first; after that moved as a mouse moves it, which sway 1.10
  // tells clients of where a placing is not; to where it rests already, it
  // reports that place.
  bool Move(int x, int y) override {
    std::optional<std::pair<int, int>> from = m_pointer;
    m_pointer = {x, y};
    if (!from)
      return m_sway.Msg("seat - cursor set " + std::to_string(x + m_dx) + " " +
                        std::to_string(y + m_dy));
    return m_sway.Msg("seat - cursor move " + std::to_string(x - from->first) + " " +
                      std::to_string(y - from->second));
  }
  void Kill() override { m_sway.Kill(); }
  void Freeze(bool frozen) override { m_sway.Hold(frozen); }
  // swaylock, on sway itself (the relay has no lock protocol to offer).
  bool Lock(bool locked) override {
    return LockWithSwaylock(m_lock, locked, m_sway.Env(),
                            [&] { return m_sway.Shot("HEADLESS-1"); });
  }

 protected:
  Sway& Compositor() { return m_sway; }
  // It composes the next frame on its own schedule.
  int FrameDelayMs() const override { return 100; }

 private:
  // The pointer reports where it rests, as a hand on the mouse makes it:
  // sway 1.8 and later tell a surface that maps under a resting pointer
  // nothing of it, its clicks included, until it reports.
  bool Report() { return m_sway.Msg("seat - cursor move 0 0"); }
  // A client's environment: sway's own, or its relay's without the layer
  // shell.
  static std::vector<std::string> Env(Sway& sway, bool layerShell) {
    return layerShell ? sway.Env() : sway.RelayEnv(true);
  }

  Sway m_sway;
  std::vector<std::string> m_env;
  std::optional<std::pair<int, int>> m_pointer;  // where Move put it
  std::map<std::string, std::string> m_outputs;  // each monitor's output
  std::optional<Swaylock> m_lock;                // gone before its sway
  std::unique_ptr<Process> m_other;              // another program, which took the keyboard
  int m_dx = 0, m_dy = 0;                        // from the layout's coordinates to sway's
};

// cage, a kiosk without a layer shell, nested in the sway: one output, as
// large as sway's, given sway's input; the saver's toplevel over its kiosk
// program.
class CageSession : public SwaySession {
 public:
  CageSession(int width, int height)
      : SwaySession(width, height, true), m_width(width), m_height(height) {
    m_cage.emplace(Compositor(), 1);
  }
  std::vector<std::string> Env() const override { return m_cage->Env(); }
  Image Screen() const override {
    return m_cage->Shot("0,0 " + std::to_string(m_width) + "x" + std::to_string(m_height));
  }
  void Kill() override { m_cage->Kill(); }
  void Freeze(bool frozen) override { m_cage->Hold(frozen); }
  int FrameDelayMs() const override { return 200; }

 private:
  int m_width, m_height;
  std::optional<Cage> m_cage;  // gone before its sway
};

SessionKind SwayKind(const char* name, bool layerShell) {
  SessionKind kind;
  kind.name = name;
  kind.make = [layerShell](int width, int height) -> std::unique_ptr<Session> {
    return std::make_unique<SwaySession>(width, height, layerShell);
  };
  kind.can = {Can::Key,
              Can::AltKey,
              Can::LeftButton,
              Can::MiddleButton,
              Can::RightButton,
              Can::Motion,
              Can::WatchEachSecond,
              Can::Signal,
              Can::TellLeftBehind,
              Can::KillEarly,
              Can::Freeze,
              Can::ChangeMonitors,
              Can::UnplugMonitors,
              Can::Lock,
              Can::Unlock,
              Can::TellActivity,
              Can::IdleDaemon};
  // A toplevel covers its whole output: it cannot leave the part another
  // output shows. sway tells a toplevel of the pointer under it as it maps,
  // and gives the keyboard to another program's full-screen toplevel.
  if (layerShell)
    kind.can.insert({Can::OverlappingLayouts, Can::FirstReportMoves});
  else
    kind.can.insert(Can::Focus);
  kind.makeLayout = [layerShell](const Layout& layout) -> std::unique_ptr<Session> {
    return std::make_unique<SwaySession>(layout, layerShell);
  };
  kind.cannotHere = [layerShell](Can what) -> std::string {
    if (what != Can::ChangeMonitors && what != Can::UnplugMonitors && what != Can::FirstReportMoves)
      return "";
    if (Sway::Version() >= 108) return "";
    if (what == Can::FirstReportMoves)
      return "sway 1.7 tells a surface of the pointer resting under it as it maps";
    // sway 1.7 takes a toplevel's keyboard and gives it back whenever an
    // output changes, as a lock screen coming up does; nobody runs sway
    // without its layer shell.
    if (!layerShell)
      return "sway 1.7 takes a toplevel's keyboard and gives it back as outputs move";
    return what == Can::UnplugMonitors ? "sway 1.7 cannot unplug a headless output" : "";
  };
  return kind;
}

SessionKind CageKind() {
  SessionKind kind;
  kind.name = "Cage";
  kind.make = [](int width, int height) -> std::unique_ptr<Session> {
    return std::make_unique<CageSession>(width, height);
  };
  kind.can = {Can::Key,    Can::AltKey, Can::LeftButton, Can::MiddleButton, Can::RightButton,
              Can::Motion, Can::Signal, Can::KillEarly,  Can::Freeze,       Can::IdleDaemon};
  kind.unavailable = [] { return Missing("/usr/bin/cage", "cage"); };
  return kind;
}

const bool kRegistered = RegisterSession(SwayKind("Sway", true)) &&
                         RegisterSession(SwayKind("SwayWithoutLayerShell", false)) &&
                         RegisterSession(CageKind());

}  // namespace

}  // namespace harness
