// The Windows build as the tests run it: under Wine, in the prefix the run
// made (ctest's fixture sets WINEPREFIX), on an X server of the caller's.
#ifndef VESMOR_WINE_H
#define VESMOR_WINE_H

#include <string>
#include <vector>

#include "xserver.h"

namespace harness {

// Without a window manager Wine waits up to about 2 s for each window it
// hides to be withdrawn by a manager that is not there, so the program's
// one window closes that much later than on a desk.
const int kUnmanagedWineCloseDelayMs = 2500;

// The Windows program, vesmor.scr, and its command line under Wine with
// the arguments.
std::string WineScr();
std::vector<std::string> WineSaver(const std::vector<std::string>& args);
// Why the Windows program cannot be run here, or "".
std::string NoWine();
// Wine's environment on the server: nothing left in HOME (no menu entries,
// no shader cache), of Wine's own words only its errors (for a failure's
// message) unless VESMOR_WINEDEBUG asks for others.
std::vector<std::string> WineEnv(const XServer& x);
// A Windows program's command line under Wine, with the address space laid
// out the same every time (setarch -R, which Wine's processes inherit):
// Debian's Wine has no preloader to reserve the addresses it needs, and
// now and then a randomly placed mapping takes one, so that Wine's desktop
// process fails to start ("failed to map the shared user data") and no
// program of it can make a window.
std::vector<std::string> Wine(std::vector<std::string> args);
// Wine's major version (8 on Debian 12, 10 on Debian 13); 0 if unknown.
int WineMajorVersion();
// Starts Wine's own processes (its server, kept until EndWine, its
// services and desktop) on the display, as a system is up before a saver
// starts: a program then run under a faked clock does not start them under
// it (Wine 10's die of a clock that stands still).
void StartWine(const XServer& x);
// Ends the prefix's Wine server and waits for it, so that the next run of
// Wine starts afresh on its own display.
void EndWine();

}  // namespace harness

#endif
