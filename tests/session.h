// A window system as an end-to-end test sees it, whichever it is: the
// program there (the Linux one, or the Windows one under Wine), its
// environment, the screen read back, input, and the server's death. A
// scenario written against it runs on each.
#ifndef VESMOR_SESSION_H
#define VESMOR_SESSION_H

#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace harness {

enum class SessionKind { X11, Sway, Weston, Kwin, Wine };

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
  // Kills the server or compositor at once, as a crash would end it.
  virtual void Kill() = 0;
  // How long after the program shows a frame the screen read back may still
  // hold the one before: the compositor's own delay, which timing bounds
  // allow for.
  virtual int FrameDelayMs() const { return 0; }
};

// A session of the kind with one screen or output of the size; throws when
// what it needs is missing.
std::unique_ptr<Session> MakeSession(SessionKind kind, int width, int height);

}  // namespace harness

#endif
