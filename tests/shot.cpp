// Saves the screen of $DISPLAY as a PNG and prints the time the clock on it
// shows (HH:MM:SS); with --press-key, then presses a key, as a user would to
// close the saver. Ends with 1 where no clock could be read.
#include <cstdio>
#include <cstring>
#include <string>

#include "image.h"
#include "xserver.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s OUT.png [--press-key]\n", argv[0]);
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  harness::Image img = harness::Capture(dpy, DefaultRootWindow(dpy));
  bool ok = img.WritePng(argv[1]);
  std::string d = harness::DecodeFace(img).digits;
  if (d.find_first_not_of("0123456789") == std::string::npos) {
    printf("%s:%s:%s\n", d.substr(0, 2).c_str(), d.substr(2, 2).c_str(), d.substr(4, 2).c_str());
  } else {
    fprintf(stderr, "%s: no clock on the screen (read %s)\n", argv[0], d.c_str());
    ok = false;
  }
  if (argc > 2 && strcmp(argv[2], "--press-key") == 0) harness::PressKey(dpy, "space");
  XCloseDisplay(dpy);
  return ok ? 0 : 1;
}
