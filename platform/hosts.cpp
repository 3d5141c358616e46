// The command lines of the X11 saver hosts, in the Windows form the
// application reads: xscreensaver runs a saver with --root (in its own
// window, handed over in $XSCREENSAVER_WINDOW) and its settings program
// appends --window-id ID for the preview; xsecurelock runs it with no
// argument and the window in $XSCREENSAVER_WINDOW.
#include <cctype>
#include <cstdint>
#include <cstring>

#include "hosts.h"

bool IsHostOption(const std::string& arg, const char* name) {
  return arg == std::string("-") + name || arg == std::string("--") + name;
}

namespace {

// Options every X11 saver is started with by some host, which mean nothing
// here; -visual takes a value.
bool IsIgnored(const std::string& arg) {
  for (const char* name : {"fps", "no-fps", "install", "noinstall", "mono", "pair", "visual"})
    if (IsHostOption(arg, name)) return true;
  return false;
}

// A window id as the hosts write it, in hexadecimal with 0x or in decimal,
// as the decimal handle of the Windows command line; "0" (no window) for
// anything else.
std::string WindowIdArgument(const char* id) {
  if (!id) return "0";
  bool hex = id[0] == '0' && (id[1] == 'x' || id[1] == 'X');
  const char* digits = hex ? id + 2 : id;
  if (!*digits) return "0";
  uint64_t value = 0;
  for (const char* p = digits; *p; ++p) {
    int d = isdigit((unsigned char)*p)           ? *p - '0'
            : hex && isxdigit((unsigned char)*p) ? tolower((unsigned char)*p) - 'a' + 10
                                                 : -1;
    if (d < 0) return "0";
    value = value * (hex ? 16 : 10) + (uint64_t)d;
    if (value > UINT32_MAX) return "0";
  }
  return std::to_string(value);
}

}  // namespace

std::vector<std::string> X11HostArguments(const std::vector<std::string>& args,
                                          const char* saverWindow) {
  std::vector<std::string> rest;
  bool root = false;
  const char* windowId = nullptr;
  bool windowIdGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsHostOption(arg, "window-id")) {
      windowIdGiven = true;
      windowId = i + 1 < args.size() ? args[++i].c_str() : nullptr;
    } else if (IsHostOption(arg, "root")) {
      root = true;
    } else if (IsIgnored(arg)) {
      if (IsHostOption(arg, "visual")) ++i;
    } else {
      rest.push_back(arg);
    }
  }
  std::string program = args.empty() ? "" : args[0];
  if (windowIdGiven) return {program, "/p", WindowIdArgument(windowId)};
  if (root || (rest.empty() && saverWindow))
    return saverWindow ? std::vector<std::string>{program, "/p", WindowIdArgument(saverWindow)}
                       : std::vector<std::string>{program, "/s"};
  rest.insert(rest.begin(), program);
  return rest;
}
