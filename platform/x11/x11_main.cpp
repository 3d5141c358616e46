// The process entry on Linux: keeps the arguments where the Windows runtime
// would, then starts WinMain like a Windows program.
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
  __argc = argc;
  __argv = argv;
  std::string cmdLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) cmdLine += ' ';
    cmdLine += argv[i];
  }
  static char instance;
  return WinMain((HINSTANCE)&instance, nullptr, &cmdLine[0], SW_SHOWDEFAULT);
}
