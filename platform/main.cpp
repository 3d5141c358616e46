// The program's entry on Linux, called by the launcher once it has loaded
// the program: takes the hosts' reset signal (held until then), chooses
// the window system and installs its backend, takes the X11 saver hosts'
// command lines in the Windows form, keeps the arguments where the Windows
// runtime would, then starts WinMain like a Windows program. A window
// system that dies while the program writes to it is a lost connection
// (code 1), as a read finds it, not a SIGPIPE.
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends.h"
#include "hosts.h"

extern "C" int VesmorMain(int argc, char** argv) {
  // First of all: the reset signal caught, then one that came while the
  // program loaded is let in.
  CoreCatchResetSignal();
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGUSR1);
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> given(argv, argv + argc);
  const char* saverWindow = getenv("XSCREENSAVER_WINDOW");
  std::string why;
  std::vector<const WindowSystem*> systems = WindowSystemsToTry(
      given, [](const char* name) { return getenv(name); }, &why);
  if (!why.empty()) CoreTrace("%s: trying the window systems in their order", why.c_str());
  InstallBackend(systems);
  static std::vector<std::string> args = X11HostArguments(given, saverWindow);
  static std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(&arg[0]);
  pointers.push_back(nullptr);
  __argc = (int)args.size();
  __argv = pointers.data();

  std::string cmdLine;
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) cmdLine += ' ';
    cmdLine += args[i];
  }
  static char instance;
  return WinMain((HINSTANCE)&instance, nullptr, &cmdLine[0], SW_SHOWDEFAULT);
}
