// A Wayland compositor's socket that is none: it sends only half a message
// header, or answers the first request with a protocol error, or with a
// message too short to be one, or closes the connection at once. On
// accepting it notes whether the client catches SIGUSR1 then, before the
// client has chosen its window system.
#ifndef VESMOR_FAKECOMPOSITOR_H
#define VESMOR_FAKECOMPOSITOR_H

#include <ostream>
#include <string>
#include <thread>

namespace harness {

enum class Fake { HalfHeader, ProtocolError, Garbage, Closes };
std::ostream& operator<<(std::ostream& os, Fake how);

class FakeCompositor {
 public:
  // The socket wayland-fake in the folder.
  FakeCompositor(const std::string& dir, Fake how);
  ~FakeCompositor();
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;
  // Whether the client caught SIGUSR1 when it connected.
  bool CaughtResetOnConnect();

 private:
  void Serve();

  Fake m_how;
  int m_listener = -1, m_client = -1;
  bool m_caught = false;
  std::thread m_thread;
};

}  // namespace harness

#endif
