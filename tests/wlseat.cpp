// wlseat [FIFO]: gives a headless wlroots compositor's seat a pointer and
// a keyboard, through its virtual-pointer and virtual-keyboard managers,
// and holds them until it is ended; the kernel's key codes written to the
// FIFO, one a line, are typed on its keyboard (pressed and released). A
// headless compositor has no input devices, and a seat without them sends
// clients no input at all; with these, `swaymsg seat - cursor ...` and
// the keys typed here reach the clients. The keyboard is given a keymap
// (US) as it is made, as a real one has: a client that meets a keyboard
// without one (swaylock) dies, as it may when a program types through a
// keyboard of its own made anew.
//
// The two protocols are in no package here, so their requests are spelled
// out below as their published descriptions give them. Says "ready" on
// standard error once the devices are there.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// zwlr_virtual_pointer_manager_v1: create_virtual_pointer(seat, new id).
// zwp_virtual_keyboard_manager_v1: create_virtual_keyboard(seat, new id).
// zwp_virtual_keyboard_v1: keymap(format, fd, size), key(time, key,
// state), its first requests. Nothing else is asked of the devices: ending
// the connection takes them away.
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface* kKeymapArgs[] = {nullptr, nullptr, nullptr};
const wl_message kVirtualKeyboardRequests[] = {{"keymap", "uhu", kKeymapArgs},
                                               {"key", "uuu", kKeymapArgs}};
const wl_interface kVirtualKeyboard = {"zwp_virtual_keyboard_v1", 1, 2,
                                       kVirtualKeyboardRequests,  0, nullptr};
const wl_interface* kPointerArgs[] = {&wl_seat_interface, &kVirtualPointer};
const wl_interface* kKeyboardArgs[] = {&wl_seat_interface, &kVirtualKeyboard};
const wl_message kPointerManagerRequests[] = {{"create_virtual_pointer", "?on", kPointerArgs}};
const wl_message kKeyboardManagerRequests[] = {{"create_virtual_keyboard", "on", kKeyboardArgs}};
const wl_interface kPointerManager = {"zwlr_virtual_pointer_manager_v1", 1, 1,
                                      kPointerManagerRequests,           0, nullptr};
const wl_interface kKeyboardManager = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                       kKeyboardManagerRequests,          0, nullptr};

struct Globals {
  wl_seat* seat = nullptr;
  wl_proxy* pointerManager = nullptr;
  wl_proxy* keyboardManager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<Globals*>(data);
  if (strcmp(interface, "wl_seat") == 0 && !g->seat)
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (strcmp(interface, kPointerManager.name) == 0)
    g->pointerManager =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kPointerManager, 1));
  else if (strcmp(interface, kKeyboardManager.name) == 0)
    g->keyboardManager =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kKeyboardManager, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

// The US keymap as xkbcommon writes it, in a file to pass; -1 if it
// cannot be made.
int KeymapFile(uint32_t* size) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names = {nullptr, nullptr, "us", nullptr, nullptr};
  xkb_keymap* keymap =
      context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  int fd = text ? memfd_create("keymap", MFD_CLOEXEC) : -1;
  *size = text ? (uint32_t)strlen(text) + 1 : 0;
  if (fd >= 0 && write(fd, text, *size) != (ssize_t)*size) {
    close(fd);
    fd = -1;
  }
  free(text);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return fd;
}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

volatile sig_atomic_t s_stop = 0;
void OnStop(int) { s_stop = 1; }

// Milliseconds of the monotonic clock, as input events carry them.
uint32_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// Types the key codes of the lines read (a line may come in pieces).
void TypeLines(int fifo, wl_proxy* keyboard, std::string* pending) {
  char buffer[256];
  ssize_t n;
  while ((n = read(fifo, buffer, sizeof buffer)) > 0) pending->append(buffer, (size_t)n);
  size_t end;
  while ((end = pending->find('\n')) != std::string::npos) {
    uint32_t code = (uint32_t)strtoul(pending->substr(0, end).c_str(), nullptr, 10);
    pending->erase(0, end + 1);
    wl_proxy_marshal(keyboard, 1, NowMs(), code, 1u);
    wl_proxy_marshal(keyboard, 1, NowMs(), code, 0u);
  }
}

}  // namespace

int main(int argc, char** argv) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    fprintf(stderr, "wlseat: no Wayland display\n");
    return 1;
  }
  Globals g;
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, &g);
  wl_display_roundtrip(display);
  if (!g.seat || !g.pointerManager || !g.keyboardManager) {
    fprintf(stderr, "wlseat: the compositor has no seat or no virtual input managers\n");
    return 1;
  }
  wl_proxy_marshal_constructor(g.pointerManager, 0, &kVirtualPointer, g.seat, nullptr);
  auto* keyboard =
      wl_proxy_marshal_constructor(g.keyboardManager, 0, &kVirtualKeyboard, g.seat, nullptr);
  uint32_t size = 0;
  int keymap = KeymapFile(&size);
  if (keymap < 0) {
    fprintf(stderr, "wlseat: no keymap could be made\n");
    return 1;
  }
  wl_proxy_marshal(keyboard, 0, (uint32_t)XKB_KEYMAP_FORMAT_TEXT_V1, keymap, size);
  wl_display_roundtrip(display);
  close(keymap);
  fprintf(stderr, "ready\n");
  signal(SIGTERM, OnStop);
  signal(SIGINT, OnStop);
  // Held until ended; the connection's end takes the devices away. Opened
  // for writing too, so that no writer's leaving ends the reading.
  int fifo = argc > 1 ? open(argv[1], O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
  std::string pending;
  while (!s_stop) {
    pollfd fds[] = {{wl_display_get_fd(display), POLLIN, 0}, {fifo, POLLIN, 0}};
    wl_display_flush(display);
    if (poll(fds, fifo >= 0 ? 2 : 1, -1) < 0) continue;  // a signal: s_stop says
    if (fds[0].revents && wl_display_dispatch(display) < 0) break;
    if (fifo >= 0 && fds[1].revents) TypeLines(fifo, keyboard, &pending);
  }
  if (fifo >= 0) close(fifo);
  wl_display_disconnect(display);
  return 0;
}
