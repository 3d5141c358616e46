// The benchmark's yardstick: a bare Xlib + GLX program that does the saver's
// work at the start of each second of the wall clock (clear, 44 six-vertex
// polygons, as many glyph bitmaps as the banner has characters, swap) in a
// full-screen window, and nothing else.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

#include <cstdlib>

#include "frame.h"

static void Frame(Display* dpy, Window w) {
  DrawBaselineFrame();
  glXSwapBuffers(dpy, w);
}

int main() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 1;
  int screen = DefaultScreen(dpy);
  int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
                   8,        GLX_DEPTH_SIZE,   24,           None};
  XVisualInfo* vi = glXChooseVisual(dpy, screen, attribs);
  if (!vi) return 1;
  Window root = RootWindow(dpy, screen);
  XSetWindowAttributes a = {};
  a.colormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
  a.override_redirect = True;
  a.event_mask = ExposureMask | KeyPressMask;
  int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
  Window w =
      XCreateWindow(dpy, root, 0, 0, (unsigned)width, (unsigned)height, 0, vi->depth, InputOutput,
                    vi->visual, CWColormap | CWOverrideRedirect | CWEventMask, &a);
  XMapRaised(dpy, w);
  XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
  GLXContext ctx = glXCreateContext(dpy, vi, nullptr, True);
  glXMakeCurrent(dpy, w, ctx);
  gluPerspective(45.0, (double)width / height, 1.0, 1000.0);
  glViewport(0, 0, width, height);

  long long next = NowMs();
  for (;;) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == KeyPress) return 0;
      if (ev.type == Expose) Frame(dpy, w);
    }
    long long now = NowMs();
    if (now >= next) {
      Frame(dpy, w);
      next = NextSecondMs();
      continue;
    }
    XFlush(dpy);
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, (int)(next - now));
  }
}
