// wlrelay: a Wayland compositor as its clients would see another one, made
// of a real one. It listens on $XDG_RUNTIME_DIR/NAME and relays each
// client's connection to the compositor in $WAYLAND_DISPLAY, byte for byte
// and descriptor for descriptor, except that
//   --hide-layer-shell  no registry announces zwlr_layer_shell_v1, as on a
//                       compositor that has none;
//   --stamp-frames      says "frame SECONDS" on standard error, the wall
//                       clock's time, as each new frame of a client's
//                       (a commit after a buffer was attached) passes;
//   SIGUSR1             withdraws the first output from every client, as
//                       when it is unplugged (headless sway 1.7 cannot
//                       unplug or disable one).
// Says "ready" on standard error once it listens; ends on SIGTERM.
//
//   wlrelay [--hide-layer-shell] [--stamp-frames] NAME
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

const char kHidden[] = "zwlr_layer_shell_v1";

// One direction of a connection: what has been read and not yet sent whole.
struct Stream {
  int from = -1, to = -1;
  std::vector<uint8_t> bytes;
  std::vector<int> fds;  // read with the bytes, sent with the next messages
};

struct Connection {
  Stream up, down;                                     // client to compositor, and back
  std::set<uint32_t> registries;                       // the client's wl_registry objects
  std::set<uint32_t> hidden;                           // the hidden globals' names
  std::vector<uint32_t> outputs;                       // the wl_output globals' names, as announced
  std::set<uint32_t> compositors, surfaces, attached;  // for the frames' stamps
};

bool s_hideLayerShell = false;
bool s_stampFrames = false;

std::string SocketPath(const char* name) {
  const char* dir = getenv("XDG_RUNTIME_DIR");
  return std::string(dir ? dir : "/tmp") + "/" + name;
}

int Connect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads what is there; false when the peer has gone.
bool Read(Stream& s) {
  uint8_t buf[4096];
  char control[CMSG_SPACE(sizeof(int) * 28)];
  iovec iov = {buf, sizeof buf};
  msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = recvmsg(s.from, &msg, MSG_CMSG_CLOEXEC);
  if (n <= 0) return false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const int* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
    s.fds.insert(s.fds.end(), fds, fds + count);
  }
  s.bytes.insert(s.bytes.end(), buf, buf + n);
  return true;
}

uint32_t Word(const uint8_t* p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}

// Whether a message from the compositor announces (or withdraws) a hidden
// global, which the client then never hears of; notes the outputs.
bool Hide(Connection& c, const uint8_t* m, uint32_t size) {
  uint32_t object = Word(m), opcode = Word(m + 4) & 0xffff;
  if (!c.registries.count(object) || size < 12) return false;
  uint32_t name = Word(m + 8);
  if (opcode == 1) return c.hidden.count(name) > 0;  // global_remove
  if (opcode != 0 || size < 16) return false;        // global
  uint32_t length = Word(m + 12);
  if (16 + (size_t)length > size || length == 0) return false;
  std::string interface(reinterpret_cast<const char*>(m + 16), length - 1);
  if (interface == "wl_output" &&
      std::find(c.outputs.begin(), c.outputs.end(), name) == c.outputs.end())
    c.outputs.push_back(name);
  if (!s_hideLayerShell || interface != kHidden) return false;
  c.hidden.insert(name);
  return true;
}

// Follows a client's surfaces (wl_registry.bind of wl_compositor, its
// create_surface, wl_surface.attach and commit) and stamps each frame.
void Stamp(Connection& c, const uint8_t* m, uint32_t size) {
  uint32_t object = Word(m), opcode = Word(m + 4) & 0xffff;
  if (c.registries.count(object) && opcode == 0 && size >= 16) {  // bind
    uint32_t length = Word(m + 12), padded = (length + 3) & ~3u;
    if (length == 0 || 16 + (size_t)padded + 8 > size) return;
    std::string interface(reinterpret_cast<const char*>(m + 16), length - 1);
    if (interface == "wl_compositor") c.compositors.insert(Word(m + 16 + padded + 4));
  } else if (c.compositors.count(object) && opcode == 0 && size >= 12) {  // create_surface
    c.surfaces.insert(Word(m + 8));
  } else if (c.surfaces.count(object) && opcode == 1 && size >= 12 && Word(m + 8) != 0) {
    c.attached.insert(object);
  } else if (c.surfaces.count(object) && opcode == 6 && c.attached.erase(object)) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    fprintf(stderr, "frame %lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
  }
}

// Sends every whole message read, the descriptors with the first of them.
bool Send(Connection& c, Stream& s, bool fromCompositor) {
  std::vector<uint8_t> out;
  size_t at = 0;
  while (s.bytes.size() - at >= 8) {
    const uint8_t* m = s.bytes.data() + at;
    uint32_t size = Word(m + 4) >> 16;
    if (size < 8 || s.bytes.size() - at < size) break;
    // wl_display.get_registry: the new registry's id follows the header.
    if (!fromCompositor && Word(m) == 1 && (Word(m + 4) & 0xffff) == 1 && size >= 12)
      c.registries.insert(Word(m + 8));
    if (!fromCompositor && s_stampFrames) Stamp(c, m, size);
    if (!fromCompositor || !Hide(c, m, size)) out.insert(out.end(), m, m + size);
    at += size;
  }
  s.bytes.erase(s.bytes.begin(), s.bytes.begin() + (long)at);
  // Descriptors go with bytes (a stream carries none alone): they wait
  // for the next whole message.
  size_t sent = 0;
  while (sent < out.size()) {
    iovec iov = {out.data() + sent, out.size() - sent};
    msghdr msg = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    std::vector<char> control;
    if (!s.fds.empty()) {
      control.resize(CMSG_SPACE(sizeof(int) * s.fds.size()));
      msg.msg_control = control.data();
      msg.msg_controllen = control.size();
      cmsghdr* cm = CMSG_FIRSTHDR(&msg);
      cm->cmsg_level = SOL_SOCKET;
      cm->cmsg_type = SCM_RIGHTS;
      cm->cmsg_len = CMSG_LEN(sizeof(int) * s.fds.size());
      memcpy(CMSG_DATA(cm), s.fds.data(), sizeof(int) * s.fds.size());
    }
    ssize_t n = sendmsg(s.to, &msg, MSG_NOSIGNAL);
    if (n <= 0) return false;
    for (int fd : s.fds) close(fd);
    s.fds.clear();
    sent += (size_t)n;
  }
  return true;
}

void Close(Connection& c) {
  for (Stream* s : {&c.up, &c.down})
    for (int fd : s->fds) close(fd);
  close(c.up.from);
  close(c.up.to);
}

// Tells the client, in every registry, that its first output is gone. Only
// whole messages have been sent so far, so this one starts at a boundary.
void WithdrawFirstOutput(Connection& c) {
  if (c.outputs.empty()) return;
  uint32_t name = c.outputs.front();
  c.outputs.erase(c.outputs.begin());
  for (uint32_t registry : c.registries) {
    uint32_t message[3] = {registry, 12u << 16 | 1u, name};  // global_remove
    if (send(c.down.to, message, sizeof message, MSG_NOSIGNAL) != sizeof message) return;
  }
}

volatile sig_atomic_t s_stop = 0;
volatile sig_atomic_t s_unplug = 0;
void OnStop(int) { s_stop = 1; }
void OnUnplug(int) { s_unplug = 1; }

}  // namespace

int main(int argc, char** argv) {
  const char* upstream = getenv("WAYLAND_DISPLAY");
  int arg = 1;
  for (; arg < argc - 1; ++arg) {
    if (strcmp(argv[arg], "--hide-layer-shell") == 0)
      s_hideLayerShell = true;
    else if (strcmp(argv[arg], "--stamp-frames") == 0)
      s_stampFrames = true;
    else
      break;
  }
  if (arg != argc - 1 || !upstream) {
    fprintf(stderr,
            "usage: WAYLAND_DISPLAY=compositor wlrelay [--hide-layer-shell] [--stamp-frames] "
            "NAME\n");
    return 2;
  }
  std::string path = SocketPath(argv[argc - 1]);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  unlink(path.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 8) != 0) {
    perror("wlrelay");
    return 1;
  }
  signal(SIGTERM, OnStop);
  signal(SIGINT, OnStop);
  signal(SIGUSR1, OnUnplug);
  fprintf(stderr, "ready\n");

  std::vector<Connection*> connections;
  while (!s_stop) {
    std::vector<pollfd> fds = {{listener, POLLIN, 0}};
    for (Connection* c : connections) {
      fds.push_back({c->up.from, POLLIN, 0});
      fds.push_back({c->down.from, POLLIN, 0});
    }
    if (s_unplug) {
      s_unplug = 0;
      for (Connection* c : connections) WithdrawFirstOutput(*c);
    }
    if (poll(fds.data(), fds.size(), 200) <= 0) continue;
    for (size_t i = 0; i < connections.size(); ++i) {
      Connection* c = connections[i];
      short upEvents = fds[1 + 2 * i].revents, downEvents = fds[2 + 2 * i].revents;
      bool alive = true;
      if (upEvents) alive = Read(c->up) && Send(*c, c->up, false);
      if (alive && downEvents) alive = Read(c->down) && Send(*c, c->down, true);
      if (!alive) {
        Close(*c);
        delete c;
        connections[i] = nullptr;
      }
    }
    // A new connection joins the next poll.
    if (fds[0].revents & POLLIN) {
      int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      int compositor = client >= 0 ? Connect(SocketPath(upstream)) : -1;
      if (compositor >= 0) {
        auto* c = new Connection;
        c->up.from = c->down.to = client;
        c->up.to = c->down.from = compositor;
        connections.push_back(c);
      } else if (client >= 0) {
        close(client);
      }
    }
    std::vector<Connection*> left;
    for (Connection* c : connections)
      if (c) left.push_back(c);
    connections = left;
  }
  for (Connection* c : connections) {
    Close(*c);
    delete c;
  }
  close(listener);
  unlink(path.c_str());
  return 0;
}
