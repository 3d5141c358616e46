// X events reported to the core, which makes them the messages Windows
// would send or post: exposures, sizes, activation, keys, buttons, the
// pointer, the end of a window destroyed with its parent, and monitors
// that changed.
#include "x11_internal.h"

namespace {

void TranslateKey(HWND hWnd, XKeyEvent* event) {
  // X keycodes are the kernel's key codes plus 8.
  CorePostKey(hWnd, (uint32_t)XLookupKeysym(event, 0), event->keycode - 8,
              (event->state & Mod1Mask) != 0);
}

// The focus moves the activation of top-level windows; a grab's, the
// pointer's or a child's focus changes do not.
void TranslateFocus(HWND hWnd, X11Window* win, const XFocusChangeEvent& event) {
  if (event.mode == NotifyGrab || event.mode == NotifyUngrab || event.detail == NotifyInferior ||
      event.detail == NotifyPointer)
    return;
  if (!win->topLevel) return;
  if (event.type == FocusIn) {
    CoreSetActive(hWnd, true, nullptr);
    return;
  }
  // A window losing the focus hears which window of ours takes it, if one did.
  Window focus = 0;
  int revert;
  XGetInputFocus(X11Display(), &focus, &revert);
  CoreSetActive(hWnd, false, X11ToHwnd(focus));
}

void TranslateButton(HWND hWnd, const XButtonEvent& event) {
  static const CoreButton kButtons[] = {CoreButton::Left, CoreButton::Middle, CoreButton::Right};
  if (event.button >= 1 && event.button <= 3)
    CorePostButton(hWnd, kButtons[event.button - 1], event.x, event.y);
}

void Translate(XEvent& event) {
  if (X11DisplayChanged(&event)) {
    CoreDisplayChanged();
    return;
  }
  if (X11DeviceMoved(event)) {
    X11HearDevices(false);
    CorePointerMovedByDevice();
    return;
  }
  Window w = event.type == DestroyNotify ? event.xdestroywindow.window : event.xany.window;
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
      CoreResized(hWnd, event.xconfigure.width, event.xconfigure.height);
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
      TranslateFocus(hWnd, win, event.xfocus);
      break;
    case KeyPress:
      TranslateKey(hWnd, &event.xkey);
      break;
    case ButtonPress:
      TranslateButton(hWnd, event.xbutton);
      break;
    case EnterNotify:
      // X reports the motion that brought the pointer in on its own.
      CorePointerAt(hWnd, {event.xcrossing.x, event.xcrossing.y},
                    {event.xcrossing.x_root, event.xcrossing.y_root}, false);
      break;
    case MotionNotify:
      CorePointerAt(hWnd, {event.xmotion.x, event.xmotion.y},
                    {event.xmotion.x_root, event.xmotion.y_root}, true);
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

void X11Backend::Flush() {
  if (Display* dpy = X11Display()) XFlush(dpy);
}

bool X11Backend::EventsWaiting() {
  Display* dpy = X11Display();
  return dpy && XEventsQueued(dpy, QueuedAlready) > 0;
}

int X11Backend::Fd() {
  Display* dpy = X11Display();
  return dpy ? ConnectionNumber(dpy) : -1;
}

void X11Backend::RoundTrip() {
  if (Display* dpy = X11Display()) XSync(dpy, False);
}

void X11Backend::ReadEvents() {
  Display* dpy = X11Display();
  if (!dpy) return;
  // Only what has arrived by now: under a flood, reading until none is left
  // would never return to the timers.
  int count = XPending(dpy);
  for (int i = 0; i < count; ++i) {
    XEvent event;
    XNextEvent(dpy, &event);
    Translate(event);
  }
}
