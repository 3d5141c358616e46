// A window system as an end-to-end test sees it, whichever it is: the
// program there (the Linux one, or the Windows one under Wine), its
// environment, the screen read back, input, and what can happen to the
// server under it. Each kind is one file in this folder, which registers it
// with what it can do; a scenario written against the interface runs on
// every kind that can run it (session_test.cpp).
#ifndef VESMOR_SESSION_H
#define VESMOR_SESSION_H

#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "image.h"
#include "monitors.h"
#include "process.h"

namespace harness {

// What a session can do to end the saver: a key, Alt (a system key), a
// button, a one-pixel motion of a pointer that rested, another program's
// window taking the keyboard.
enum class SessionInput { Key, AltKey, LeftButton, MiddleButton, RightButton, Motion, Focus };
// Every input, in that order.
std::vector<SessionInput> EverySessionInput();
std::ostream& operator<<(std::ostream& os, SessionInput input);

// What a kind of session can do, give or tell, beyond showing the saver and
// being read back: each kind lists it once, and a scenario says what it
// needs (session_test.h's SessionScenario), skipped where the kind cannot.
enum class Can {
  // Give the input (SessionInput's, in its order).
  Key,
  AltKey,
  LeftButton,
  MiddleButton,
  RightButton,
  Motion,
  Focus,
  WatchEachSecond,     // its screen reads back quickly enough to watch each second
  Signal,              // the program there is the Linux one, which a signal ends
  ShallowScreen,       // be made with a screen of 16 bits a pixel (makeShallow)
  Layouts,             // be made with the monitors of a layout (makeLayout)
  OverlappingLayouts,  // ... also with monitors over each other
  TellWindows,         // tell whether a top-level window lies exactly over an area
  TellActive,          // tell whether the clock's window is the active one
  TellLeftBehind,      // tell which windows of the program are left after it ended
  KillEarly,           // kill the server at any moment of the program's start
  Freeze,              // stop the server, which then accepts and never answers
  RunOnX11,            // the program there runs on X11, beside a broken Wayland display
  LendWindow,          // lend the program another program's window, as the X11 hosts do
  ChangeMonitors,      // change the monitors of a session made with a layout (SetMonitors)
  UnplugMonitors,      // ... unplugging some of them too
  Lock,                // lock the session, its lock screen coming up (Lock)
  Unlock,              // ... and unlock it
  TellActivity,        // its compositor tells clients of the user's activity (an idle protocol)
  IdleDaemon,          // run the idle daemon users run there (StartIdleDaemon)
  FirstReportMoves,    // its windows hear nothing of a resting pointer until it moves
};
std::ostream& operator<<(std::ostream& os, Can what);
// The capability of giving the input.
Can Giving(SessionInput input);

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
  // the point of the first screen: false where that failed or the kind
  // cannot.
  virtual bool Give(SessionInput /*input*/) { return false; }
  virtual bool Move(int /*x*/, int /*y*/) { return false; }
  // What the kinds that can tell it say (Can::TellWindows, TellActive,
  // TellLeftBehind): whether a top-level window lies exactly over the area;
  // whether the clock's window, over the primary monitor, is the active one
  // (the keyboard's, or Windows' foreground window); which windows of the
  // program are left after it ended ("" for none).
  virtual bool WindowOver(const Area& /*area*/) const { return false; }
  virtual bool ClockActive(const Monitor& /*primary*/) const { return false; }
  virtual std::string LeftBehind() const { return ""; }
  // Kills the server or compositor at once, as a crash would end it; a
  // program that comes to its display later finds none there, nor another
  // one's (Can::KillEarly).
  virtual void Kill() = 0;
  // Stops the server, so that it accepts connections and answers nothing,
  // and lets it go on (Can::Freeze).
  virtual void Freeze(bool /*frozen*/) {}
  // Maps a window of another program's over the area of the first screen,
  // for the program to draw in as a host's: its id in decimal, as the
  // hosts give it ("" where it failed; Can::LendWindow). It is not the
  // program's, nor left behind by it.
  virtual std::string LendWindow(const Area& /*area*/) { return ""; }
  // Makes the monitors of a session made with a layout the other layout's
  // while the program runs, as monitors are plugged in, unplugged, moved,
  // given another mode or made primary: a monitor of the same name is the
  // same one, moved or resized (Can::ChangeMonitors). False where that
  // failed.
  virtual bool SetMonitors(const Layout& /*layout*/) { return false; }
  // Locks the session, its lock screen coming up over everything: true
  // once it has locked (Can::Lock). Or unlocks it: true once the lock has
  // gone (Can::Unlock).
  virtual bool Lock(bool /*locked*/) { return false; }
  // Starts the idle daemon users run there (swayidle), set to start the
  // saver after the seconds of no input, the trace going to its standard
  // error (Can::IdleDaemon); it ends with the session.
  Process& StartIdleDaemon(int seconds);
  // Whether every window of the program lies exactly over a monitor of the
  // layout or over the whole screen (Can::TellWindows): none outlived its
  // monitor.
  virtual bool WindowsOnlyOver(const Layout& /*layout*/) const { return true; }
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

 private:
  std::unique_ptr<Process> m_idleDaemon;
};

// A kind of session, and what the scenarios may ask of it.
struct SessionKind {
  std::string name;  // as tests are named after it
  // A session with one screen or output of the size; throws when what it
  // needs is missing.
  std::function<std::unique_ptr<Session>(int width, int height)> make;
  std::set<Can> can = {};  // what it can do (ShallowScreen and Layouts come with their makers)
  // Why it cannot run here ("" when it can), asked before it is made.
  std::function<std::string()> unavailable = [] { return std::string(); };
  // A session of one screen of the size at 16 bits a pixel.
  std::function<std::unique_ptr<Session>(int width, int height)> makeShallow = {};
  // A session whose monitors or outputs are the layout's, over a desktop
  // that must not show through.
  std::function<std::unique_ptr<Session>(const Layout& layout)> makeLayout = {};
  // Why it cannot do what it can here ("" when it can): a program
  // missing, a version that cannot.
  std::function<std::string(Can)> cannotHere = [](Can) { return std::string(); };
};

// Why the kind cannot run a scenario that needs these here ("" when it
// can): the one place a scenario's skip is decided and said.
std::string Cannot(const SessionKind& kind, const std::vector<Can>& needs);

// Registers a kind, from its file (at static initialisation).
bool RegisterSession(const SessionKind& kind);
// The kinds registered, by name.
std::vector<std::string> SessionNames();
const SessionKind& FindSession(const std::string& name);
std::unique_ptr<Session> MakeSession(const std::string& name, int width, int height);

}  // namespace harness

#endif
