// The connection to the X server and what goes wrong on it, the monitors
// and screen metrics, the last-error value, and the process arguments.
#include <X11/extensions/Xrandr.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "x11_internal.h"

// On Windows the C runtime defines these and fills them before WinMain. Here
// the library defines them, so that programs linking it without our process
// entry (the in-process tests) link too; x11_main.cpp fills them.
int __argc = 0;
char** __argv = nullptr;

namespace {

struct DisplayState {
  Display* display = nullptr;
  bool tried = false;
  RECT primary = {0, 0, 0, 0};  // in root coordinates
  int trapping = 0;             // depth of X11BeginTrap calls
  int trappedError = 0;
  DWORD lastError = 0;
  int trace = -1;  // -1 until VESMOR_TRACE is read
};
DisplayState s;

bool Tracing() {
  if (s.trace < 0) {
    const char* v = getenv("VESMOR_TRACE");
    s.trace = v && strcmp(v, "1") == 0;
  }
  return s.trace != 0;
}

// X errors are expected inside trapped calls (a foreign window may vanish at
// any time); elsewhere they are bugs of ours, shown only when tracing.
int OnXError(Display* dpy, XErrorEvent* event) {
  if (s.trapping) {
    s.trappedError = event->error_code;
    return 0;
  }
  if (Tracing()) {
    char text[128];
    XGetErrorText(dpy, event->error_code, text, sizeof text);
    X11Trace("X error %s (request %d.%d, resource 0x%lx)", text, event->request_code,
             event->minor_code, event->resourceid);
  }
  return 0;
}

// A lost connection leaves nothing to show: end, telling the host by the
// exit code.
int OnXIOError(Display*) {
  X11Trace("the X connection was lost");
  _exit(1);
}

// The primary monitor as RandR 1.5 lists it (the one marked primary, else
// the first); the whole screen where the server knows no monitors.
void FindPrimaryMonitor(Display* dpy) {
  int screen = DefaultScreen(dpy);
  s.primary = RECT{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
  int eventBase, errorBase, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor) ||
      major * 100 + minor < 105)
    return;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(dpy, RootWindow(dpy, screen), True, &count);
  if (!monitors) return;
  if (count > 0) {
    const XRRMonitorInfo* m = &monitors[0];
    for (int i = 0; i < count; ++i)
      if (monitors[i].primary) m = &monitors[i];
    if (m->width > 0 && m->height > 0)
      s.primary = RECT{m->x, m->y, m->x + m->width, m->y + m->height};
  }
  XRRFreeMonitors(monitors);
}

}  // namespace

void X11Trace(const char* format, ...) {
  if (!Tracing()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  fprintf(stderr, "vesmor: %s\n", line);
}

Display* X11Display() {
  if (!s.tried) {
    s.tried = true;
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
    s.display = XOpenDisplay(nullptr);
    if (s.display)
      FindPrimaryMonitor(s.display);
    else
      X11Trace("cannot open the display \"%s\"", XDisplayName(nullptr));
  }
  return s.display;
}

void X11BeginTrap(Display* dpy) {
  if (s.trapping++ == 0) {
    XSync(dpy, False);  // errors of earlier requests are not this call's
    s.trappedError = 0;
  }
}

bool X11EndTrap(Display* dpy) {
  XSync(dpy, False);
  --s.trapping;
  return s.trappedError != 0;
}

RECT X11PrimaryMonitor() { return s.primary; }

int64_t X11NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

DWORD WINAPI GetLastError(void) { return s.lastError; }
void WINAPI SetLastError(DWORD dwErrCode) { s.lastError = dwErrCode; }

int WINAPI GetSystemMetrics(int nIndex) {
  if (!X11Display()) return 0;
  switch (nIndex) {
    case SM_CXSCREEN:
      return s.primary.right - s.primary.left;
    case SM_CYSCREEN:
      return s.primary.bottom - s.primary.top;
    default:
      return 0;
  }
}
