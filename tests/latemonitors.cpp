// Preloaded into the program under test: right after it first reads the
// monitor list, another client sets two monitors side by side (the right
// one primary), as if they were plugged in at that very moment.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

extern "C" void XRRFreeMonitors(XRRMonitorInfo* monitors) {
  using Free = void (*)(XRRMonitorInfo*);
  static Free real = (Free)dlsym(RTLD_NEXT, "XRRFreeMonitors");
  static bool done = false;
  real(monitors);
  if (done) return;
  done = true;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  XRRMonitorInfo* m = XRRAllocateMonitor(dpy, 0);
  m->width = 640;
  m->height = 480;
  m->mwidth = m->mheight = 100;
  const struct {
    const char* name;
    int x;
    bool primary;
  } kMonitors[] = {{"RIGHT", 640, true}, {"LEFT", 0, false}};
  for (const auto& mon : kMonitors) {
    m->name = XInternAtom(dpy, mon.name, False);
    m->x = mon.x;
    m->primary = mon.primary;
    XRRSetMonitor(dpy, DefaultRootWindow(dpy), m);
  }
  XFree(m);
  XSync(dpy, False);
  XCloseDisplay(dpy);
}
