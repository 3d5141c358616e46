// X events become the messages Windows would send or post: paint requests,
// size changes, activation, keys, buttons, pointer motion with the cursor
// request before it, the end of a window destroyed with its parent, and
// monitors that changed.
#include "x11_internal.h"

namespace {

// A window losing the focus hears which window of ours takes it, if one did.
void SetActive(Window w, bool active) {
  if (active) {
    CoreSetActive(X11ToHwnd(w), true, nullptr);
    return;
  }
  Window focus = 0;
  int revert;
  XGetInputFocus(X11Display(), &focus, &revert);
  CoreSetActive(X11ToHwnd(w), false, X11ToHwnd(focus));
}

void TranslateKey(HWND hWnd, XKeyEvent* event) {
  // X keycodes are the kernel's key codes plus 8.
  CorePostKey(hWnd, (uint32_t)XLookupKeysym(event, 0), event->keycode - 8,
              (event->state & Mod1Mask) != 0);
}

void Translate(XEvent& event) {
  if (X11DisplayChanged(&event)) {
    CoreDisplayChanged();
    return;
  }
  Window w = event.xany.window;
  if (event.type == DestroyNotify) w = event.xdestroywindow.window;
  X11Window* win = X11FindWindow(w);
  if (!win) {
    // A host's window that a child of ours fills.
    if (event.type == ConfigureNotify)
      X11ParentResized(w, event.xconfigure.width, event.xconfigure.height);
    return;
  }
  HWND hWnd = X11ToHwnd(w);
  switch (event.type) {
    case Expose:
      CoreInvalidate(win);
      break;
    case ConfigureNotify:
      if (event.xconfigure.width != win->width || event.xconfigure.height != win->height) {
        win->width = event.xconfigure.width;
        win->height = event.xconfigure.height;
        if (win->classStyle & (CS_HREDRAW | CS_VREDRAW)) CoreInvalidate(win);
        CoreSend(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(win->width, win->height));
      }
      break;
    case MapNotify:
      // A window shown to be activated takes the focus now that it can;
      // without a window manager nobody else would give it the keyboard.
      if (win->activateOnMap) {
        win->activateOnMap = false;
        XSetInputFocus(X11Display(), w, RevertToParent, CurrentTime);
      }
      break;
    case FocusIn:
    case FocusOut:
      if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab ||
          event.xfocus.detail == NotifyInferior || event.xfocus.detail == NotifyPointer)
        break;
      if (win->topLevel) SetActive(w, event.type == FocusIn);
      break;
    case KeyPress:
      TranslateKey(hWnd, &event.xkey);
      break;
    case ButtonPress: {
      static const UINT kButtons[] = {0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
      if (event.xbutton.button >= 1 && event.xbutton.button <= 3)
        CorePost(hWnd, kButtons[event.xbutton.button], 0,
                 MAKELPARAM(event.xbutton.x, event.xbutton.y));
      break;
    }
    case EnterNotify:
    case MotionNotify:
      // The pointer is over the window: it may set its cursor, as on Windows.
      CoreSetCursorWindow(hWnd);
      CoreSend(hWnd, WM_SETCURSOR, (WPARAM)hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      if (event.type == MotionNotify && X11FindWindow(w))
        CorePost(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(event.xmotion.x, event.xmotion.y));
      break;
    case DestroyNotify:
      // Gone with its parent: end it as DestroyWindow would.
      win->gone = true;
      CoreEndWindow(hWnd);
      break;
    default:
      break;
  }
}

}  // namespace

bool X11Backend::Flush() {
  Display* dpy = X11Display();
  if (!dpy) return false;
  XFlush(dpy);
  return XEventsQueued(dpy, QueuedAlready) > 0;
}

int X11Backend::Fd() {
  Display* dpy = X11Display();
  return dpy ? ConnectionNumber(dpy) : -1;
}

void X11Backend::ReadEvents(bool sync) {
  Display* dpy = X11Display();
  if (!dpy) return;
  if (sync) XSync(dpy, False);
  // Only what has arrived by now: under a flood, reading until none is left
  // would never return to the timers.
  int count = XPending(dpy);
  for (int i = 0; i < count; ++i) {
    XEvent event;
    XNextEvent(dpy, &event);
    Translate(event);
  }
}
