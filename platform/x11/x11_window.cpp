// Windows: creation (top-level, or a child of any window on the display,
// ours or a host's) from a class the core keeps, showing, moving,
// destruction, the client rectangle and points between windows.
#include <algorithm>
#include <cstdio>

#include "x11_internal.h"

// Maps the window, above the others if it is topmost; a top-level window
// shown to be activated takes the focus once it is mapped.
void X11Backend::Show(HWND hWnd, bool activate) {
  Window w = X11FromHwnd(hWnd);
  X11Window& win = *X11FindWindow(w);
  win.activateOnMap = win.topLevel && activate;
  XMapWindow(X11Display(), w);
  if (win.topmost) XRaiseWindow(X11Display(), w);
}

void X11Backend::Activate(HWND hWnd) {
  XSetInputFocus(X11Display(), X11FromHwnd(hWnd), RevertToParent, CurrentTime);
}

namespace {

// A window's id as the trace shows it.
std::string Hex(unsigned long id) {
  char text[24];
  snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// A window's place as X takes it: a top-level window's is in screen
// coordinates, which start at the primary monitor's corner.
POINT ToParentCoordinates(const X11Window& win, int x, int y) {
  if (!win.topLevel) return POINT{x, y};
  RECT primary = CorePrimaryMonitor();
  return POINT{x + primary.left, y + primary.top};
}

}  // namespace

X11Window* X11FindWindow(Window w) {
  // Every window in the table is this backend's.
  return static_cast<X11Window*>(CoreFindWindow(X11ToHwnd(w)));
}

void X11Backend::DropWindow(HWND hWnd) {
  Window w = X11FromHwnd(hWnd);
  X11ReleaseGL(w);
  Display* dpy = X11Display();
  X11Window* win = X11FindWindow(w);
  if (!win->gone) XDestroyWindow(dpy, w);
  if (win->colormap) XFreeColormap(dpy, win->colormap);
}

void X11ParentResized(Window parent, int width, int height) {
  for (HWND hWnd : CoreWindows()) {
    X11Window* win = X11FindWindow(X11FromHwnd(hWnd));
    if (win->followsParent && win->parent == parent &&
        (win->width != width || win->height != height))
      XResizeWindow(X11Display(), X11FromHwnd(hWnd), (unsigned)std::max(1, width),
                    (unsigned)std::max(1, height));
  }
}

namespace {

// Where a new window goes: a child in its parent, any window on the display
// (a host's too, which it then watches and fills); a top-level window on the
// root. Reads the parent once; false when it is no window.
bool FindParent(Display* dpy, HWND hWndParent, X11Window* win, XWindowAttributes* parentAttrs,
                std::string& why) {
  if (win->topLevel) {
    win->parent = DefaultRootWindow(dpy);
    XGetWindowAttributes(dpy, win->parent, parentAttrs);
    return true;
  }
  Window parent = X11FromHwnd(hWndParent);
  win->parent = parent;
  // X11 hosts resize the windows they lend (a settings dialog's preview
  // pane, a change of monitors): watched from before its size is read, a
  // host's window cannot change size unseen.
  win->followsParent = !X11FindWindow(parent);
  if (!X11Accepted(dpy, [&] {
        if (win->followsParent) XSelectInput(dpy, parent, StructureNotifyMask);
        XGetWindowAttributes(dpy, parent, parentAttrs);
      })) {
    why = "the parent " + Hex(parent) + " is not a window";
    return false;
  }
  return true;
}

// The X window for the state: the GL visual where there is one, a
// background only where something must show before the first frame, input
// for top-level windows only (a preview leaves it to its host), and no
// window manager's hand on a topmost one. 0 when the parent went meanwhile.
Window CreateXWindow(Display* dpy, int screen, const WNDCLASSA& cls, DWORD dwExStyle, int x, int y,
                     X11Window* win, std::string& why) {
  win->glCapable = X11ChooseGLVisual(dpy, screen, &win->visual);
  if (!win->glCapable) {
    win->visual.visual = DefaultVisual(dpy, screen);
    win->visual.depth = DefaultDepth(dpy, screen);
  }
  XSetWindowAttributes attrs = {};
  unsigned long mask = CWBorderPixel | CWBackPixmap | CWEventMask | CWColormap;
  // A colormap of the window's own visual and a border pixel let a child
  // have another depth than a foreign parent.
  win->colormap = XCreateColormap(dpy, RootWindow(dpy, screen), win->visual.visual, AllocNone);
  attrs.colormap = win->colormap;
  attrs.border_pixel = 0;
  if (win->glCapable && !cls.hbrBackground) {
    attrs.background_pixmap = None;  // the frame covers every pixel
  } else {
    // Black (the one brush there is), not whatever was under the window;
    // also when OpenGL will draw nothing.
    mask = (mask & ~CWBackPixmap) | CWBackPixel;
    attrs.background_pixel = win->glCapable ? 0 : BlackPixel(dpy, screen);
  }
  attrs.event_mask = ExposureMask | StructureNotifyMask;
  if (win->topLevel) {
    attrs.event_mask |=
        KeyPressMask | ButtonPressMask | PointerMotionMask | EnterWindowMask | FocusChangeMask;
    if (dwExStyle & WS_EX_TOPMOST) {
      attrs.override_redirect = True;
      mask |= CWOverrideRedirect;
    }
  }
  Window w = 0;
  if (!X11Accepted(dpy, [&] {
        w = XCreateWindow(dpy, win->parent, x, y, (unsigned)win->width, (unsigned)win->height, 0,
                          win->visual.depth, InputOutput, win->visual.visual, mask, &attrs);
      })) {
    why = "the parent " + Hex(win->parent) + " went away";
    XFreeColormap(dpy, win->colormap);
    return 0;
  }
  return w;
}

}  // namespace

CoreWindow* X11Backend::NewWindow(const CoreWindow& record, const WNDCLASSA& cls, DWORD dwExStyle,
                                  int x, int y, HWND hWndParent, HWND* hWnd, std::string& why) {
  Display* dpy = X11Display();
  X11Window win;
  static_cast<CoreWindow&>(win) = record;
  XWindowAttributes parentAttrs;
  if (!FindParent(dpy, hWndParent, &win, &parentAttrs, why)) return nullptr;
  // A window in a host's fills it, at the size the host has now.
  if (win.followsParent) {
    win.width = std::max(1, parentAttrs.width);
    win.height = std::max(1, parentAttrs.height);
  }
  POINT at = ToParentCoordinates(win, x, y);
  Window w = CreateXWindow(dpy, XScreenNumberOfScreen(parentAttrs.screen), cls, dwExStyle, at.x,
                           at.y, &win, why);
  if (!w) return nullptr;
  *hWnd = X11ToHwnd(w);
  return new X11Window(win);
}

// A top-level window's place is in screen coordinates.
void X11Backend::Move(HWND hWnd, int x, int y, int width, int height) {
  X11Window* win = X11FindWindow(X11FromHwnd(hWnd));
  POINT at = ToParentCoordinates(*win, x, y);
  XMoveResizeWindow(X11Display(), X11FromHwnd(hWnd), at.x, at.y, (unsigned)width, (unsigned)height);
}

bool X11Backend::ForeignClientRect(HWND hWnd, LPRECT lpRect, std::string& why) {
  Display* dpy = X11Display();
  XWindowAttributes attrs;
  if (!X11Accepted(dpy, [&] { XGetWindowAttributes(dpy, X11FromHwnd(hWnd), &attrs); })) {
    why = Hex(X11FromHwnd(hWnd)) + " is not a window";
    return false;
  }
  *lpRect = RECT{0, 0, attrs.width, attrs.height};
  return true;
}

bool X11Backend::Offset(HWND hWndFrom, HWND hWndTo, POINT* offset, std::string& why) {
  Display* dpy = X11Display();
  Window root = DefaultRootWindow(dpy);
  Window from = hWndFrom ? X11FromHwnd(hWndFrom) : root, to = hWndTo ? X11FromHwnd(hWndTo) : root;
  int dx = 0, dy = 0;
  Window child;
  if (!X11Accepted(dpy, [&] { XTranslateCoordinates(dpy, from, to, 0, 0, &dx, &dy, &child); })) {
    why = Hex(from) + " or " + Hex(to) + " is not a window";
    return false;
  }
  *offset = POINT{dx, dy};
  return true;
}

Backend* TheX11Backend() {
  static X11Backend s_backend;
  return &s_backend;
}
