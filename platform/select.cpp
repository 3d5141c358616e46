// The choice of window system, made once when the program starts.
#include <strings.h>

#include <cstdlib>

#include "backends.h"

namespace {

Backend* s_backend = nullptr;
bool s_mayFallBack = false;  // to X11, where Wayland turns out to have no display

}  // namespace

WindowSystem ChooseWindowSystem(const std::vector<std::string>& args, const char* saverWindow,
                                const char* waylandDisplay) {
  bool x11 = saverWindow != nullptr;
  for (size_t i = 1; i < args.size(); ++i)
    if (IsHostOption(args[i], "root") || IsHostOption(args[i], "window-id")) x11 = true;
  // A preview goes into a host's window, which only X11 lends.
  if (args.size() > 1) {
    const char* first = args[1].c_str();
    if (*first == '/' || *first == '-') ++first;
    if (strcasecmp(first, "p") == 0) x11 = true;
  }
  return !x11 && waylandDisplay && *waylandDisplay ? WindowSystem::Wayland : WindowSystem::X11;
}

void UseWindowSystem(WindowSystem system) {
  s_backend = system == WindowSystem::Wayland ? TheWaylandBackend() : TheX11Backend();
  s_mayFallBack = system == WindowSystem::Wayland;
}

Backend* CoreBackend() {
  if (!s_backend)
    UseWindowSystem(
        ChooseWindowSystem({}, getenv("XSCREENSAVER_WINDOW"), getenv("WAYLAND_DISPLAY")));
  // A $WAYLAND_DISPLAY left behind by a session that is gone (no compositor
  // answers) must not keep the program off a working X server.
  if (s_mayFallBack) {
    s_mayFallBack = false;
    const char* x11 = getenv("DISPLAY");
    if (!s_backend->Connect() && x11 && *x11) {
      CoreTrace("no Wayland display: running on the X display \"%s\"", x11);
      s_backend = TheX11Backend();
    }
  }
  return s_backend;
}
