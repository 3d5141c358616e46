// kwinput: input for a test's KWin through its fake-input interface
// (org_kde_kwin_fake_input, version 4). KWin offers that interface only to
// programs whose desktop entry asks for it (X-KDE-Wayland-Interfaces),
// which the test's KWin has for this one.
//
//   kwinput key CODE        a key (the kernel's code) pressed and released
//
// The interface's description is in no package a build here needs, so its
// requests up to the ones used are spelled out below as it publishes them.
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const wl_message kRequests[] = {
    {"authenticate", "ss", nullptr}, {"pointer_motion", "ff", nullptr},
    {"button", "uu", nullptr},       {"axis", "uf", nullptr},
    {"touch_down", "2uff", nullptr}, {"touch_motion", "2uff", nullptr},
    {"touch_up", "2u", nullptr},     {"touch_cancel", "2", nullptr},
    {"touch_frame", "2", nullptr},   {"pointer_motion_absolute", "3ff", nullptr},
    {"keyboard_key", "4uu", nullptr}};
const wl_interface kFakeInput = {"org_kde_kwin_fake_input", 4, 11, kRequests, 0, nullptr};
enum Request { kAuthenticate = 0, kKeyboardKey = 10 };

wl_proxy* s_fake = nullptr;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (strcmp(interface, kFakeInput.name) == 0)
    s_fake = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kFakeInput, 4));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 2 ? argv[1] : "";
  if (what != "key") {
    fprintf(stderr, "usage: kwinput key CODE\n");
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    fprintf(stderr, "kwinput: no Wayland display\n");
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, nullptr);
  wl_display_roundtrip(display);
  if (!s_fake) {
    fprintf(stderr, "kwinput: the compositor offers this program no fake input\n");
    return 1;
  }
  wl_proxy_marshal(s_fake, kAuthenticate, "vesmor tests", "input for a test");
  uint32_t code = (uint32_t)atoi(argv[2]);
  wl_proxy_marshal(s_fake, kKeyboardKey, code, 1u);
  wl_proxy_marshal(s_fake, kKeyboardKey, code, 0u);
  int ok = wl_display_roundtrip(display) >= 0;
  wl_display_disconnect(display);
  return ok ? 0 : 1;
}
