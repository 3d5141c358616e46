// A window system as an end-to-end test sees it, whichever it is: the
// program there (the Linux one, or the Windows one under Wine), its
// environment, the screen read back, input, and the server's death. Each
// kind is one file in this folder, which registers it; a scenario written
// against the interface runs on every kind (session_test.cpp).
#ifndef VESMOR_SESSION_H
#define VESMOR_SESSION_H

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "image.h"
#include "monitors.h"

namespace harness {

// What a session can do to end the saver: a key, Alt (a system key), a
// button, a one-pixel motion of a pointer that rested, another program's
// window taking the keyboard.
enum class SessionInput { Key, AltKey, LeftButton, MiddleButton, RightButton, Motion, Focus };
// Every input, in that order.
std::vector<SessionInput> EverySessionInput();
std::ostream& operator<<(std::ostream& os, SessionInput input);

class Session {
 public:
  virtual ~Session() = default;
  // The saver's command line there, with the arguments.
  virtual std::vector<std::string> Program(const std::vector<std::string>& args) const;
  // A client's environment there, with the trace on.
  virtual std::vector<std::string> Env() const = 0;
  // The first screen or output, in its own pixels; empty when unreadable.
  virtual Image Screen() const = 0;
  // The area of a session made with a layout, in the layout's coordinates.
  virtual Image ScreenArea(const Area& /*area*/) const { return Image(); }
  // Gives the saver an input other than a motion, or puts the pointer at
  // the point of the first screen: false where that failed, or the session
  // cannot (its kind does not list the input).
  virtual bool Give(SessionInput /*input*/) { return false; }
  virtual bool Move(int /*x*/, int /*y*/) { return false; }
  // What only some sessions can tell (nothing where it cannot): whether a
  // top-level window lies exactly over the area; whether the clock's
  // window, over the primary monitor, is the active one (the keyboard's,
  // or Windows' foreground window); which windows of the program are left
  // after it ended ("" for none).
  virtual std::optional<bool> WindowOver(const Area& /*area*/) const { return std::nullopt; }
  virtual std::optional<bool> ClockActive(const Monitor& /*primary*/) const { return std::nullopt; }
  virtual std::optional<std::string> LeftBehind() const { return std::nullopt; }
  // Kills the server or compositor at once, as a crash would end it.
  virtual void Kill() = 0;
  // How long after the program shows a frame the screen read back may still
  // hold the one before: the compositor's own delay, which timing bounds
  // allow for.
  virtual int FrameDelayMs() const { return 0; }
  // How much later than on a real desk the program's windows may close
  // there, which bounds on the end allow for.
  virtual int CloseDelayMs() const { return 0; }
  // How much longer than a native program the program takes to start.
  virtual int StartDelayMs() const { return 0; }
  // Whether the program's standard error holds its own words alone, so
  // that a quiet program leaves it empty.
  virtual bool StderrIsTheProgramsAlone() const { return true; }
};

// A kind of session, and what the scenarios may ask of it.
struct SessionKind {
  std::string name;  // as tests are named after it
  // A session with one screen or output of the size; throws when what it
  // needs is missing.
  std::function<std::unique_ptr<Session>(int width, int height)> make;
  std::vector<SessionInput> inputs = {};  // what it can give the saver
  // Its screen reads back quickly enough to watch every second change.
  bool readsQuickly = false;
  // The program there is the Linux one (which a signal ends), not the
  // Windows one under Wine.
  bool linuxProgram = true;
  // Why it cannot run here ("" when it can), asked before it is made.
  std::function<std::string()> unavailable = [] { return std::string(); };
  // A session of one screen of the size at 16 bits a pixel; none where the
  // kind has no such screen.
  std::function<std::unique_ptr<Session>(int width, int height)> makeShallow = {};
  // A session whose monitors or outputs are the layout's, over a desktop
  // that must not show through; none where the kind has one screen only.
  std::function<std::unique_ptr<Session>(const Layout& layout)> makeLayout = {};
  // Why it cannot be made so here ("" when it can).
  std::function<std::string()> layoutsUnavailable = [] { return std::string(); };
};

// Registers a kind, from its file (at static initialisation).
bool RegisterSession(const SessionKind& kind);
// The kinds registered, by name.
std::vector<std::string> SessionNames();
const SessionKind& FindSession(const std::string& name);
std::unique_ptr<Session> MakeSession(const std::string& name, int width, int height);

}  // namespace harness

#endif
