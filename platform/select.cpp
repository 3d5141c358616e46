// The choice of window system, made once when the program starts.
#include <strings.h>

#include "backends.h"
#include "hosts.h"

std::vector<WindowSystem> WindowSystemsToTry(const std::vector<std::string>& args,
                                             const char* saverWindow, const char* waylandDisplay,
                                             const char* display) {
  bool x11 = saverWindow != nullptr;
  for (size_t i = 1; i < args.size(); ++i)
    if (IsHostOption(args[i], "root") || IsHostOption(args[i], "window-id")) x11 = true;
  // A preview goes into a host's window, which only X11 lends.
  if (args.size() > 1) {
    const char* first = args[1].c_str();
    if (*first == '/' || *first == '-') ++first;
    if (strcasecmp(first, "p") == 0) x11 = true;
  }
  if (x11 || !waylandDisplay || !*waylandDisplay) return {WindowSystem::X11};
  if (display && *display) return {WindowSystem::Wayland, WindowSystem::X11};
  return {WindowSystem::Wayland};
}

void InstallBackend(const std::vector<WindowSystem>& systems) {
  for (size_t i = 0; i < systems.size(); ++i) {
    Backend* backend = systems[i] == WindowSystem::Wayland ? TheWaylandBackend() : TheX11Backend();
    // The last one connects on first use, and fails there as it would alone.
    bool last = i + 1 == systems.size();
    if (last || backend->Connect()) {
      if (i > 0) CoreTrace("running on %s", backend->Name());
      CoreSetBackend(backend);
      return;
    }
    CoreTrace("no %s display: trying the next window system", backend->Name());
  }
}
