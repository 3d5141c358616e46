// The window systems the Linux program can run on, and the choice between
// them at start.
#ifndef VESMOR_BACKENDS_H
#define VESMOR_BACKENDS_H

#include <string>
#include <vector>

#include "core.h"

enum class WindowSystem { X11, Wayland };

// X11 when one of the X11 saver hosts' conventions applies (--root,
// --window-id, $XSCREENSAVER_WINDOW, or a preview in a window: /p), as it
// does when only $DISPLAY is set; Wayland when $WAYLAND_DISPLAY is set and
// none applies. The arguments come program first; null for an unset
// variable.
WindowSystem ChooseWindowSystem(const std::vector<std::string>& args, const char* saverWindow,
                                const char* waylandDisplay);
// Runs the program on this window system from now on.
void UseWindowSystem(WindowSystem system);

// Each backend's one object.
Backend* TheX11Backend();
Backend* TheWaylandBackend();

// The arguments (program first) and $XSCREENSAVER_WINDOW (null when unset)
// as the Windows command line that means the same: --root, --window-id ID
// and the window in the environment become /s or /p HANDLE; the hack
// options that do not apply are dropped; anything else is left as it is.
std::vector<std::string> X11HostArguments(const std::vector<std::string>& args,
                                          const char* saverWindow);
// Whether the argument is the hosts' option of that name, with one dash or
// two.
bool IsHostOption(const std::string& arg, const char* name);

#endif
