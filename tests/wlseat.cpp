// wlseat: gives a headless wlroots compositor's seat a pointer and a
// keyboard, through its virtual-pointer and virtual-keyboard managers, and
// holds them until it is ended. A headless compositor has no input
// devices, and a seat without them sends clients no input at all; with
// these, `swaymsg seat - cursor ...` and wtype reach the clients.
//
// The two protocols are in no package here, so their requests are spelled
// out below as their published descriptions give them. Says "ready" on
// standard error once the devices are there.
#include <unistd.h>
#include <wayland-client.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// zwlr_virtual_pointer_manager_v1: create_virtual_pointer(seat, new id).
// zwp_virtual_keyboard_manager_v1: create_virtual_keyboard(seat, new id).
// The devices are asked for nothing here: ending the connection takes them
// away, so no request of theirs is spelled out.
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface kVirtualKeyboard = {"zwp_virtual_keyboard_v1", 1, 0, nullptr, 0, nullptr};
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
  wl_proxy_marshal_constructor(g.keyboardManager, 0, &kVirtualKeyboard, g.seat, nullptr);
  wl_display_roundtrip(display);
  fprintf(stderr, "ready\n");
  signal(SIGTERM, OnStop);
  signal(SIGINT, OnStop);
  // Held until ended; the connection's end takes the devices away.
  while (!s_stop && wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return 0;
}
