// Saves the screen of $DISPLAY as a PNG; with --press-key, then presses a
// key, as a user would to close the saver.
#include <cstdio>
#include <cstring>

#include "harness.h"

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
  if (argc > 2 && strcmp(argv[2], "--press-key") == 0) harness::PressKey(dpy, "space");
  XCloseDisplay(dpy);
  return ok ? 0 : 1;
}
