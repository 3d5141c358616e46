// The cursor over a window of ours: the one it names, or none.
#include "x11_internal.h"

void X11Backend::SetCursor(HWND hWnd, HCURSOR hCursor) {
  static Cursor s_invisible = 0;
  Display* dpy = X11Display();
  Window w = X11FromHwnd(hWnd);
  if (hCursor) {
    XDefineCursor(dpy, w, (Cursor)(uintptr_t)hCursor);
    return;
  }
  if (!s_invisible) {
    // A 1 x 1 cursor with nothing set in its mask shows nothing.
    static const char bits[1] = {0};
    Pixmap blank = XCreateBitmapFromData(dpy, w, bits, 1, 1);
    XColor black = {};
    s_invisible = XCreatePixmapCursor(dpy, blank, blank, &black, &black, 0, 0);
    XFreePixmap(dpy, blank);
  }
  XDefineCursor(dpy, w, s_invisible);
}
