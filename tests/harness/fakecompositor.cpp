/*
 * Listens on a Unix socket and gives the first client to connect one scripted bad answer. The
 * constructor binds and listens before it starts the thread, so a client can connect as soon as
 * the object exists. Serve handles that single connection on the thread; what it stores in
 * m_caught and m_client is read only after a join, so no lock is needed.
 */
#include "fakecompositor.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "process.h"

namespace harness {

std::ostream& operator<<(std::ostream& os, Fake how) {
  // Indexed by the enum's value, so the order must follow that of Fake.
  static const char* const kNames[] = {"HalfHeader", "ProtocolError", "Garbage", "Closes"};
  return os << kNames[(int)how];
}

FakeCompositor::FakeCompositor(const std::string& dir, Fake how) : m_how(how) {
  m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s/wayland-fake", dir.c_str());
  if (bind(m_listener, (sockaddr*)&addr, sizeof addr) != 0 || listen(m_listener, 4) != 0)
    throw std::runtime_error("no fake compositor socket");
  m_thread = std::thread([this] { Serve(); });
}

FakeCompositor::~FakeCompositor() {
  // Shutting the listener down wakes an accept that no client has answered; without it the join
  // would wait for ever.
  shutdown(m_listener, SHUT_RDWR);
  m_thread.join();
  if (m_client >= 0) close(m_client);
  close(m_listener);
}

bool FakeCompositor::CaughtResetOnConnect() {
  m_thread.join();
  // An empty thread takes the joined one's place, because joining a thread twice throws and both
  // the destructor and a second call join again.
  m_thread = std::thread([] {});
  return m_caught;
}

void FakeCompositor::Serve() {
  int client = accept(m_listener, nullptr, nullptr);
  if (client < 0) return;
  ucred peer = {};
  socklen_t size = sizeof peer;
  if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
    m_caught = Catches(peer.pid, SIGUSR1);
  if (m_how == Fake::Closes) {
    close(client);
    return;
  }
  m_client = client;
  std::vector<uint32_t> reply;
  char request[64];
  if (m_how == Fake::HalfHeader) {
    reply = {1};  // half of a header: the object, no size
  } else if (m_how == Fake::ProtocolError) {
    // wl_display.error(wl_display, invalid_method, "bad")
    if (read(client, request, sizeof request) <= 0) return;
    // Six words make the 24 bytes of the size field: object, size and opcode, then the error's
    // object, its code, the string's length with its null, and the string.
    reply = {1, 24u << 16 | 0, 1, 1, 4, 0};
    memcpy(&reply[5], "bad", 4);
  } else if (m_how == Fake::Garbage) {
    // A header whose size (4) is less than a header's.
    if (read(client, request, sizeof request) <= 0) return;
    reply = {1, 4u << 16 | 0};
  }
  size_t bytes = reply.size() * 4;
  if (!reply.empty() && write(client, reply.data(), bytes) != (ssize_t)bytes) {
    // The client went: nothing else to do.
  }
}

}  // namespace harness
