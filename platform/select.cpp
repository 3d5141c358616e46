// The window systems, and the choice between them, made once when the
// program starts. A new window system is a folder beside x11/ and wayland/
// with its factory's header, a build option, and a row here.
#include <strings.h>

#include <algorithm>

#include "backends.h"
#include "hosts.h"
#if VESMOR_WAYLAND
#include "wayland/wayland.h"
#endif
#if VESMOR_X11
#include "x11/x11.h"
#endif

namespace {

bool Set(const char* value) { return value && *value; }

// A window system whose display an environment variable names.
template <const char* kVariable>
std::string Unnamed(const Environment& env) {
  return Set(env(kVariable)) ? std::string() : std::string("$") + kVariable + " is not set";
}
[[maybe_unused]] constexpr char kWaylandDisplay[] = "WAYLAND_DISPLAY";
[[maybe_unused]] constexpr char kDisplay[] = "DISPLAY";

}  // namespace

const std::vector<WindowSystem>& WindowSystems() {
  static const std::vector<WindowSystem> table = {
#if VESMOR_WAYLAND
    {"wayland", Unnamed<kWaylandDisplay>, false, TheWaylandBackend},
#endif
#if VESMOR_X11
    {"x11", Unnamed<kDisplay>, true, TheX11Backend},
#endif
  };
  return table;
}

namespace {

// Whether an X11 saver host's convention asks for a window system that
// lends windows.
bool HostsWindow(const std::vector<std::string>& args, const char* saverWindow) {
  if (saverWindow) return true;
  for (size_t i = 1; i < args.size(); ++i)
    if (IsHostOption(args[i], "root") || IsHostOption(args[i], "window-id")) return true;
  // A preview goes into a host's window.
  if (args.size() > 1) {
    const char* first = args[1].c_str();
    if (*first == '/' || *first == '-') ++first;
    if (strcasecmp(first, "p") == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<const WindowSystem*> WindowSystemsToTry(const std::vector<std::string>& args,
                                                    const Environment& env, std::string* why) {
  bool lender = HostsWindow(args, env("XSCREENSAVER_WINDOW"));
  std::vector<const WindowSystem*> rows, systems;
  for (const WindowSystem& row : WindowSystems())
    if (!lender || row.lendsWindows) rows.push_back(&row);
  // Built without one that lends windows: the last, which fails the host.
  if (rows.empty()) rows.push_back(&WindowSystems().back());
  for (const WindowSystem* row : rows)
    if (row->absent(env).empty()) systems.push_back(row);
  const char* chosen = env("VESMOR_BACKEND");
  if (Set(chosen)) {
    auto known =
        std::find_if(WindowSystems().begin(), WindowSystems().end(),
                     [&](const WindowSystem& row) { return !strcasecmp(row.name, chosen); });
    auto usable = std::find_if(systems.begin(), systems.end(), [&](const WindowSystem* row) {
      return !strcasecmp(row->name, chosen);
    });
    if (usable != systems.end())
      std::rotate(systems.begin(), usable, usable + 1);
    else if (known == WindowSystems().end())
      *why = std::string("VESMOR_BACKEND=") + chosen + " names no window system";
    else if (lender && !known->lendsWindows)
      *why = std::string("VESMOR_BACKEND=") + chosen + ": a host's window needs another";
    else
      *why = std::string("VESMOR_BACKEND=") + chosen + ": " + known->absent(env);
  }
  if (systems.empty()) systems.push_back(rows.back());
  return systems;
}

void InstallBackend(const std::vector<const WindowSystem*>& systems) {
  for (size_t i = 0; i < systems.size(); ++i) {
    Backend* backend = systems[i]->backend();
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
