/*
 * Puts together the command lines and environment for a Windows program under Wine, and brings
 * Wine's own processes up and down around it. StartWine uses WineEnv for the given X server, while
 * EndWine runs in the tests' own environment, so both reach the same server only through the
 * WINEPREFIX set there. NoWine checks for it and belongs before StartWine.
 */
#include "wine.h"

#include <cstdio>
#include <cstdlib>

namespace harness {

namespace {

std::string Env(const char* name, const char* fallback) {
  const char* value = getenv(name);
  return value ? value : fallback;
}

}  // namespace

std::string WineScr() { return std::string(VESMOR_WINDOWS_DIR) + "/vesmor.scr"; }

std::vector<std::string> WineSaver(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {WineScr()};
  argv.insert(argv.end(), args.begin(), args.end());
  return Wine(argv);
}

std::string NoWine() {
  if (std::string why = NoWindowsBuild(WineScr()); !why.empty()) return why;
  if (std::string missing = Missing(VESMOR_WINE64, "wine64"); !missing.empty()) return missing;
  if (!getenv("WINEPREFIX")) return "no WINEPREFIX: run through ctest, which makes the prefix";
  return "";
}

std::vector<std::string> WineEnv(const XServer& x) {
  return {"DISPLAY=" + x.Name(),
          "TZ=UTC",
          "WINEDEBUG=" + Env("VESMOR_WINEDEBUG", "-all,err+all"),
          "WINEDLLOVERRIDES=winemenubuilder.exe=d",
          "MESA_SHADER_CACHE_DISABLE=true",
          "PATH=/usr/bin:/bin",
          "HOME=" + Env("HOME", "/root"),
          "WINEPREFIX=" + Env("WINEPREFIX", "")};
}

std::vector<std::string> Wine(std::vector<std::string> args) {
  args.insert(args.begin(), {"/usr/bin/setarch", "-R", VESMOR_WINE64});
  return args;
}

int WineMajorVersion() {
  FILE* pipe = popen((std::string(VESMOR_WINE64) + " --version 2>/dev/null").c_str(), "r");
  int major = 0;
  if (pipe) {
    // "wine-8.0" gives 8; a reply of another form leaves 0.
    if (fscanf(pipe, "wine-%d", &major) != 1) major = 0;
    pclose(pipe);
  }
  return major;
}

void StartWine(const XServer& x) {
  Process server({VESMOR_WINESERVER, "-p"}, WineEnv(x));
  server.Wait(10000);
  // A command that does nothing is enough to make Wine start the rest, on the server that -p keeps
  // running after it.
  Process boot(Wine({"cmd", "/c", "exit"}), WineEnv(x));
  boot.Wait(60000);
}

void EndWine() {
  std::string kill = std::string(VESMOR_WINESERVER) + " -k; " + VESMOR_WINESERVER + " -w";
  int rc = system(kill.c_str());
  (void)rc;  // no server left to end is fine
}

}  // namespace harness
