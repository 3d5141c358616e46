// The X11 saver hosts' command lines, in the Windows form.
#ifndef VESMOR_HOSTS_H
#define VESMOR_HOSTS_H

#include <string>
#include <vector>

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
