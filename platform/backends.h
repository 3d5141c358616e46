// The window systems the Linux program can run on, and the choice between
// them at start.
#ifndef VESMOR_BACKENDS_H
#define VESMOR_BACKENDS_H

#include <functional>
#include <string>
#include <vector>

#include "core.h"

// A window system: one row of the table.
struct WindowSystem {
  const char* name;     // as VESMOR_BACKEND names it
  const char* display;  // the environment variable that names its display
  bool lendsWindows;    // shows other programs' windows, for the X11 hosts and previews
  Backend* (*backend)();
};

// The table, in the order the window systems are tried: Wayland, then X11
// (a $WAYLAND_DISPLAY left by a session that is gone must not keep the
// program off a working X server).
const std::vector<WindowSystem>& WindowSystems();

// The window systems to try, in order: of the rows that lend windows where
// one of the X11 saver hosts' conventions applies (--root, --window-id,
// $XSCREENSAVER_WINDOW, or a preview in a window: /p), those whose display
// variable is set, the one VESMOR_BACKEND names first; the last such row
// alone where none is set, to fail as it would alone. `env` reads the
// environment (null for unset); the arguments come program first. A choice
// that cannot be followed (an unknown name, a display variable unset, a
// host's window) is said in `why`, and the order stays the table's.
std::vector<const WindowSystem*> WindowSystemsToTry(
    const std::vector<std::string>& args, const std::function<const char*(const char*)>& env,
    std::string* why);
// Installs the backend of the first window system that connects, or of the
// last one, which then fails as it would alone; traces each one tried.
void InstallBackend(const std::vector<const WindowSystem*>& systems);

// Each backend's one object.
Backend* TheX11Backend();
Backend* TheWaylandBackend();

#endif
