// The one interface between the files of the X11 backend of the Win32
// subset, which turns X into what the core (core.h) expects of a backend.
// Each file keeps its state in one struct, and defines its part of the
// backend's class.
#ifndef VESMOR_X11_INTERNAL_H
#define VESMOR_X11_INTERNAL_H

#include "x11.h"
// Xlib after windows.h: its Bool/Status macros clash with nothing of ours,
// but keep one order everywhere.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

// The backend: each method is defined in the file that its part is in.
class X11Backend : public Backend {
 public:
  const char* Name() override { return "X11"; }
  bool Connect() override;        // x11_display.cpp
  void ReadEvents() override;     // x11_event.cpp
  void RoundTrip() override;      // x11_event.cpp
  void Flush() override;          // x11_event.cpp
  bool EventsWaiting() override;  // x11_event.cpp
  int Fd() override;              // x11_event.cpp
  CoreWindow* NewWindow(const CoreWindow& record, const WNDCLASSA& cls, DWORD dwExStyle, int x,
                        int y, HWND hWndParent, HWND* hWnd, std::string& why) override;  // ditto
  void DropWindow(HWND hWnd) override;                                          // x11_window.cpp
  void Show(HWND hWnd, bool activate) override;                                 // x11_window.cpp
  void Activate(HWND hWnd) override;                                            // x11_window.cpp
  void Move(HWND hWnd, int x, int y, int width, int height) override;           // x11_window.cpp
  bool ForeignClientRect(HWND hWnd, LPRECT lpRect, std::string& why) override;  // x11_window.cpp
  bool Offset(HWND hWndFrom, HWND hWndTo, POINT* offset, std::string& why) override;  // ditto
  void SetCursor(HWND hWnd, HCURSOR hCursor) override;  // x11_cursor.cpp
  HGLRC CreateContext(HWND hWnd) override;              // x11_wgl.cpp
  bool MakeCurrent(HWND hWnd, HGLRC context) override;  // x11_wgl.cpp
  bool SwapBuffers(HWND hWnd) override;                 // x11_wgl.cpp
};

// ---- x11_display.cpp: the connection, its errors, the monitors ----------

// The connection, opened on first use; null when there is no display.
Display* X11Display();

// Whether the server has closed the connection; safe in a signal handler.
bool X11ConnectionHungUp();

// Runs requests whose errors the caller expects (a foreign window may go at
// any time): true when the server accepted them all. One round trip: errors
// are told apart by the requests' serial numbers. Errors outside such a
// call are traced.
void X11BeginTrap(Display* dpy);
bool X11EndTrap(Display* dpy);
template <typename F>
bool X11Accepted(Display* dpy, F request) {
  X11BeginTrap(dpy);
  request();
  return X11EndTrap(dpy);
}

// Takes an event that may be RandR's: true when it changed the monitors,
// which are then read anew.
bool X11DisplayChanged(XEvent* event);
// Whether the event is a pointing device's own motion (XInput 2's raw
// motion, which the server sends before the motion it reports).
bool X11DeviceMoved(const XEvent& event);
// Asks for devices' raw motion, or no longer: only while the displays
// settle after a change, as it wakes the program at every motion of any
// device anywhere on the screen.
void X11HearDevices(bool hear);

// ---- x11_window.cpp: windows ---------------------------------------------

// One window of ours: the core's record and what X adds to it. A window's
// HWND is its X window id.
struct X11Window : CoreWindow {
  Window parent = 0;
  bool followsParent = false;  // a child of a host's window keeps its size
  bool activateOnMap = false;  // shown to be activated, once the server maps it
  bool gone = false;           // destroyed by the server, with its parent
  XVisualInfo visual = {};     // the GL visual where glCapable, else the default
  Colormap colormap = 0;
};

inline HWND X11ToHwnd(Window w) { return (HWND)(uintptr_t)w; }
inline Window X11FromHwnd(HWND h) { return (Window)(uintptr_t)h; }
X11Window* X11FindWindow(Window w);
// A host window we watch has a new size: children of ours that fill it
// follow.
void X11ParentResized(Window parent, int width, int height);

// ---- x11_wgl.cpp: WGL over GLX -------------------------------------------

// The visual every window gets, so that a pixel format can be set on it
// after creation: RGBA, double-buffered, 8 bits a channel, a depth buffer.
// False when the server has no such visual (no GLX, or too few colours).
bool X11ChooseGLVisual(Display* dpy, int screen, XVisualInfo* out);
// Lets go of the GL context if it draws to this window, before it goes.
void X11ReleaseGL(Window w);

#endif
