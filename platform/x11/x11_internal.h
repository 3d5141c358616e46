// The one interface between the files of the X11 backend of the Win32
// subset, which turns X into what the core (core.h) expects of a backend.
// Each file keeps its state in one struct; the in-process tests reset it
// through X11ResetState().
#ifndef VESMOR_X11_INTERNAL_H
#define VESMOR_X11_INTERNAL_H

#include "core.h"
// Xlib after windows.h: its Bool/Status macros clash with nothing of ours,
// but keep one order everywhere.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

// ---- x11_display.cpp: the connection, its errors, the monitors ----------

// The connection, opened on first use; null when there is no display.
Display* X11Display();

// Ends the program as a lost connection does (exit code 1, so that a host
// can tell), saying so when tracing; safe to call from a signal handler.
[[noreturn]] void X11ConnectionLost();
// Whether the server has closed the connection; safe in a signal handler.
bool X11ConnectionHungUp();

// Runs requests whose errors the caller expects (a foreign window may go at
// any time): true when the server accepted them all. One round trip: errors
// are told apart by the requests' serial numbers. Errors outside such a
// call are traced.
void X11BeginTrap(Display* dpy);
bool X11EndTrap(Display* dpy);
template <typename F>
bool X11Trapped(Display* dpy, F request) {
  X11BeginTrap(dpy);
  request();
  return X11EndTrap(dpy);
}

// Takes an event that may be RandR's: true when it changed the monitors,
// which are then read anew.
bool X11DisplayChanged(XEvent* event);

// The primary monitor in root coordinates, where screen coordinates start.
RECT X11PrimaryMonitor();

// ---- x11_window.cpp: classes and windows (and the core's window calls) ---

// One window of ours: the core's record and what X adds to it. A window's
// HWND is its X window id.
struct X11Window : CoreWindow {
  Window parent = 0;
  bool followsParent = false;  // a child of a host's window keeps its size
  bool activateOnMap = false;  // shown to be activated, once the server maps it
  bool glVisual = false;       // created with the GL visual, not the default one
  XVisualInfo visual = {};
  Colormap colormap = 0;
  int pixelFormat = 0;  // 0 until SetPixelFormat
};

inline HWND X11ToHwnd(Window w) { return (HWND)(uintptr_t)w; }
inline Window X11FromHwnd(HWND h) { return (Window)(uintptr_t)h; }
// A device context is its window's handle in another type.
inline Window X11FromHdc(HDC h) { return (Window)(uintptr_t)h; }

X11Window* X11FindWindow(Window w);
// The last part of a window's life, whoever began it: WM_DESTROY, the X
// window goes (unless the server took it already), WM_NCDESTROY.
void X11EndWindow(Window w, bool serverGone);
// A host window we watch has a new size: children of ours that fill it
// follow.
void X11ParentResized(Window parent, int width, int height);
// Destroys every window of ours and forgets queued messages, timers and a
// pending quit: a fresh start for the next in-process test.
void X11ResetState();

// ---- x11_event.cpp: X events to messages (and BackendReadEvents) --------

// ---- x11_paint.cpp: the paint cycle, the cursor ---------------------------

// The window the pointer is over, which SetCursor acts on.
void X11SetCursorWindow(HWND hWnd);

// ---- x11_hosts.cpp: the X11 saver hosts' command lines --------------------

// The arguments (program first) and $XSCREENSAVER_WINDOW (null when unset)
// as the Windows command line that means the same: --root, --window-id ID
// and the window in the environment become /s or /p HANDLE; the hack
// options that do not apply are dropped; anything else is left as it is.
std::vector<std::string> X11HostArguments(const std::vector<std::string>& args,
                                          const char* saverWindow);

// ---- x11_wgl.cpp: WGL over GLX -------------------------------------------

// The visual every window gets, so that a pixel format can be set on it
// after creation: RGBA, double-buffered, 8 bits a channel, a depth buffer.
// False when the server has no such visual (no GLX, or too few colours).
bool X11ChooseGLVisual(Display* dpy, int screen, XVisualInfo* out);
// Lets go of the GL context if it draws to this window, before it goes.
void X11ReleaseGL(Window w);

#endif
