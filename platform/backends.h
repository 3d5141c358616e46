// The window systems the Linux program was built with, and the choice
// between them at start.
#ifndef VESMOR_BACKENDS_H
#define VESMOR_BACKENDS_H

#include <functional>
#include <string>
#include <vector>

#include "core.h"

// The environment as the choice reads it: null for a variable unset.
using Environment = std::function<const char*(const char*)>;

// A window system: one row of the table.
struct WindowSystem {
  const char* name;  // as VESMOR_BACKEND names it
  // Why the environment names no display of it ("" when it does): tried
  // only where it does, but for the last resort.
  std::string (*absent)(const Environment& env);
  bool lendsWindows;  // shows other programs' windows, for the X11 hosts and previews
  Backend* (*backend)();
};

// The table, in the order the window systems are tried: Wayland, then X11
// (a $WAYLAND_DISPLAY left by a session that is gone must not keep the
// program off a working X server).
const std::vector<WindowSystem>& WindowSystems();

// The window systems to try, in order: of the rows that lend windows where
// one of the X11 saver hosts' conventions applies (--root, --window-id,
// $XSCREENSAVER_WINDOW, or a preview in a window: /p), those the
// environment names a display of, the one VESMOR_BACKEND names first; the
// last such row alone where none is named, to fail as it would alone. The arguments come
// program first. A choice that cannot be followed (an unknown name, no
// display of it, a host's window) is said in `why`, and the order stays
// the table's.
std::vector<const WindowSystem*> WindowSystemsToTry(const std::vector<std::string>& args,
                                                    const Environment& env, std::string* why);
// Installs the backend of the first window system that connects, or of the
// last one, which then fails as it would alone; traces each one tried.
void InstallBackend(const std::vector<const WindowSystem*>& systems);

#endif
