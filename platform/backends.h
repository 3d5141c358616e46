// The window systems the Linux program can run on, and the choice between
// them at start.
#ifndef VESMOR_BACKENDS_H
#define VESMOR_BACKENDS_H

#include <string>
#include <vector>

#include "core.h"

enum class WindowSystem { X11, Wayland };

// The window systems to try, in order. X11 alone when one of the X11 saver
// hosts' conventions applies (--root, --window-id, $XSCREENSAVER_WINDOW, or
// a preview in a window: /p) or $WAYLAND_DISPLAY is unset; otherwise
// Wayland, then X11 where $DISPLAY is set (a $WAYLAND_DISPLAY left by a
// session that is gone must not keep the program off a working X server).
// The arguments come program first; null for an unset variable.
std::vector<WindowSystem> WindowSystemsToTry(const std::vector<std::string>& args,
                                             const char* saverWindow, const char* waylandDisplay,
                                             const char* display);
// Installs the backend of the first window system that connects, or of the
// last one, which then fails as it would alone; traces each one tried.
void InstallBackend(const std::vector<WindowSystem>& systems);

// Each backend's one object.
Backend* TheX11Backend();
Backend* TheWaylandBackend();

#endif
