// A window system as an end-to-end test sees it, whichever it is: the
// program there (the Linux one, or the Windows one under Wine), its
// environment, the screen read back, input, and the server's death. A
// scenario written against it runs on each.
#ifndef VESMOR_SESSION_H
#define VESMOR_SESSION_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "image.h"
#include "xserver.h"

namespace harness {

enum class SessionKind { X11, Sway, Weston, Kwin, Wine };
// Its name, as tests are named after it.
const char* Name(SessionKind kind);
inline std::ostream& operator<<(std::ostream& os, SessionKind kind) { return os << Name(kind); }

class Session {
 public:
  virtual ~Session() = default;
  // The saver's command line there, with the arguments.
  virtual std::vector<std::string> Program(const std::vector<std::string>& args) const;
  // A client's environment there, with the trace on.
  virtual std::vector<std::string> Env() const = 0;
  // The first screen or output, in its own pixels; empty when unreadable.
  virtual Image Screen() const = 0;
  // Types a key; false where the session can give no input.
  virtual bool Key() = 0;
  // Clicks the first button, or puts the pointer at the point of the first
  // screen; false where the session cannot.
  virtual bool Click() { return false; }
  virtual bool Move(int /*x*/, int /*y*/) { return false; }
  // Kills the server or compositor at once, as a crash would end it.
  virtual void Kill() = 0;
  // How long after the program shows a frame the screen read back may still
  // hold the one before: the compositor's own delay, which timing bounds
  // allow for.
  virtual int FrameDelayMs() const { return 0; }
  // How much later than on a real desk the program's windows may close
  // there, which bounds on the end allow for.
  virtual int CloseDelayMs() const { return 0; }
  // Whether the program's standard error holds its own words alone, so
  // that a quiet program leaves it empty.
  virtual bool StderrIsTheProgramsAlone() const { return true; }
};

// A session of the kind with one screen or output of the size; throws when
// what it needs is missing.
std::unique_ptr<Session> MakeSession(SessionKind kind, int width, int height);

}  // namespace harness

#endif
