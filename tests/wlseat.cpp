// wlseat: gives a headless wlroots compositor's seat a pointer and a
// keyboard, through its virtual-pointer and virtual-keyboard managers, and
// holds them until it is ended. A headless compositor has no input
// devices, and a seat without them sends clients no input at all; with
// these, `swaymsg seat - cursor ...` and wtype reach the clients. The
// keyboard is given a keymap (US), as a real one has: a keyboard without
// one makes clients that read it (swaylock) fail.
//
// The two protocols are in no package here, so their requests are spelled
// out below as their published descriptions give them. Says "ready" on
// standard error once the devices are there.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// zwlr_virtual_pointer_manager_v1: create_virtual_pointer(seat, new id).
// zwp_virtual_keyboard_manager_v1: create_virtual_keyboard(seat, new id).
// zwp_virtual_keyboard_v1: keymap(format, fd, size), its first request.
// Nothing else is asked of the devices: ending the connection takes them
// away.
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface* kKeymapArgs[] = {nullptr, nullptr, nullptr};
const wl_message kVirtualKeyboardRequests[] = {{"keymap", "uhu", kKeymapArgs}};
const wl_interface kVirtualKeyboard = {"zwp_virtual_keyboard_v1", 1, 1,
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

}  // namespace

int main() {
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
  // Held until ended; the connection's end takes the devices away.
  while (!s_stop && wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return 0;
}
