// What the X11 implementation of the Win32 subset shares between its files.
#ifndef VESMOR_X11_INTERNAL_H
#define VESMOR_X11_INTERNAL_H

#include <windows.h>
// Xlib after windows.h: its Bool/Status macros would clash with nothing of
// ours, but keep one order everywhere.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// One window of ours. A window's HWND is its X window id.
struct X11Window {
  WNDPROC proc;
  UINT classStyle;
  DWORD style;
  DWORD exStyle;
  bool topLevel;
  bool glVisual;  // created with the GL visual below, not the default one
  XVisualInfo visual;
  Colormap colormap;
  int pixelFormat;  // 0 until SetPixelFormat
  int width;
  int height;
  bool invalid;  // needs WM_PAINT
  bool active;   // has the input focus (top-level windows)
};

inline HWND X11ToHwnd(Window w) { return (HWND)(uintptr_t)w; }
inline Window X11FromHwnd(HWND h) { return (Window)(uintptr_t)h; }
// A device context is its window's handle in another type.
inline Window X11FromHdc(HDC h) { return (Window)(uintptr_t)h; }

// The connection, opened on first use; null when there is no display.
Display* X11Display();
X11Window* X11FindWindow(Window w);

// The visual every window gets, so that a pixel format can be set on it
// after creation: RGBA, double-buffered, 8 bits a channel, a depth buffer.
// Null when the server has no GLX.
XVisualInfo* X11ChooseGLVisual(Display* dpy, int screen);
// Lets go of the GL context if it draws to this window, before it goes.
void X11ReleaseGL(Window w);

// The string table linked into the program, from its resource script.
struct X11StringResource {
  UINT id;
  const char* text;
};
extern const X11StringResource x11StringTable[];
extern const int x11StringCount;

#endif
