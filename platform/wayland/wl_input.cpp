// The seat: the keyboard's focus as the activation, keys (through the
// compositor's keymap), pointer motion and buttons as messages, the user's
// activity wherever the input goes, and the cursor over our windows.
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>

#include "wl_internal.h"

namespace {

struct InputState {
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keys = nullptr;
  HWND keyboardFocus = nullptr;  // as the events have it
  HWND active = nullptr;         // as the windows were told
  bool activeLeft = false;       // the keyboard left the active window in this batch
  bool pointerLeft = false;      // the pointer left our windows, and is over none
  HWND pointerFocus = nullptr;
  uint32_t enterSerial = 0;  // the pointer's, which setting the cursor needs
  uint32_t inputSerial = 0;  // the seat's last event to us, which asking for the keyboard needs
  bool anyInput = false;
  int x = 0, y = 0;         // the pointer, in its window
  HWND reported = nullptr;  // the window of the last place told, in its surface's units
  wl_fixed_t unitX = 0, unitY = 0;
  // The compositor's word on the user's activity, where it offers one.
  ext_idle_notification_v1* idleNotification = nullptr;
  org_kde_kwin_idle_timeout* kdeIdleTimeout = nullptr;
  bool back = false;  // activity after the idle time without, not yet told
};
InputState s;

// ---- keyboard

void OnKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      if (!s.context) s.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
      xkb_keymap* keymap = s.context ? xkb_keymap_new_from_string(
                                           s.context, static_cast<const char*>(map),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                     : nullptr;
      munmap(map, size);
      if (keymap) {
        xkb_state_unref(s.keys);
        xkb_keymap_unref(s.keymap);
        s.keymap = keymap;
        s.keys = xkb_state_new(keymap);
      }
    }
  }
  close(fd);
}

void Heard(uint32_t serial) {
  s.inputSerial = serial;
  s.anyInput = true;
}

void OnKeyboardEnter(void*, wl_keyboard*, uint32_t serial, wl_surface* surface, wl_array*) {
  Heard(serial);
  s.keyboardFocus = WlFindSurface(surface);
}

void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface* surface) {
  if (s.active && WlFindSurface(surface) == s.active) s.activeLeft = true;
  s.keyboardFocus = nullptr;
}

void OnKey(void*, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key, uint32_t state) {
  Heard(serial);
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !s.keyboardFocus) return;
  // Key codes are the kernel's; xkbcommon's are X's, 8 more.
  uint32_t sym = s.keys ? xkb_state_key_get_one_sym(s.keys, key + 8) : 0;
  bool alt = s.keys &&
             xkb_state_mod_name_is_active(s.keys, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
  CorePostKey(s.keyboardFocus, sym, key, alt);
}

void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                 uint32_t locked, uint32_t group) {
  if (s.keys) xkb_state_update_mask(s.keys, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                OnKey,    OnModifiers,     OnRepeatInfo};

// ---- pointer

// Where the pointer is, in the window's pixels as its buffers have them.
void PointerAt(wl_fixed_t x, wl_fixed_t y) {
  WlWindow* win = WlFindWindow(s.pointerFocus);
  double scale = win ? win->surf->scale120 / 120.0 : 1;
  s.x = (int)(wl_fixed_to_double(x) * scale);
  s.y = (int)(wl_fixed_to_double(y) * scale);
  // An entry carries the pointer's place and no motion follows it. The
  // same place on the same surface told again (its output's scale changed
  // under it) is no move, whatever it is in pixels now.
  bool moved = s.pointerFocus != s.reported || x != s.unitX || y != s.unitY;
  s.reported = s.pointerFocus;
  s.unitX = x;
  s.unitY = y;
  // On the screen as the monitors are: the layout's coordinates, where a
  // window's place starts at the primary output's corner.
  RECT primary = CorePrimaryMonitor();
  POINT screen = {s.x + (win ? win->x : 0) + primary.left, s.y + (win ? win->y : 0) + primary.top};
  CorePointerAt(s.pointerFocus, {s.x, s.y}, screen, moved);
}

void OnPointerEnter(void*, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                    wl_fixed_t y) {
  Heard(serial);
  s.pointerFocus = WlFindSurface(surface);
  if (s.pointerFocus) s.pointerLeft = false;
  s.enterSerial = serial;
  // A window that comes under the pointer hears of it, as Windows tells it.
  if (s.pointerFocus) PointerAt(x, y);
}

void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {
  if (s.pointerFocus) s.pointerLeft = true;
  s.pointerFocus = nullptr;
}

void OnMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  if (s.pointerFocus) PointerAt(x, y);
}

void OnButton(void*, wl_pointer*, uint32_t serial, uint32_t, uint32_t button, uint32_t state) {
  Heard(serial);
  if (state != WL_POINTER_BUTTON_STATE_PRESSED || !s.pointerFocus) return;
  if (button == BTN_LEFT) CorePostButton(s.pointerFocus, CoreButton::Left, s.x, s.y);
  if (button == BTN_MIDDLE) CorePostButton(s.pointerFocus, CoreButton::Middle, s.x, s.y);
  if (button == BTN_RIGHT) CorePostButton(s.pointerFocus, CoreButton::Right, s.x, s.y);
}

void OnAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void OnFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, uint32_t) {}
void OnAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

// By name: newer protocol versions add members (left null).
wl_pointer_listener PointerListener() {
  wl_pointer_listener l{};
  l.enter = OnPointerEnter;
  l.leave = OnPointerLeave;
  l.motion = OnMotion;
  l.button = OnButton;
  l.axis = OnAxis;
  l.frame = OnFrame;
  l.axis_source = OnAxisSource;
  l.axis_stop = OnAxisStop;
  l.axis_discrete = OnAxisDiscrete;
  return l;
}
const wl_pointer_listener kPointerListener = PointerListener();

// ---- the user's activity, wherever the input goes

// How long without input the compositor waits before it says the user is
// away; activity after that is the user back. Long enough that what
// started the saver by hand (the release of Enter in a terminal, of a
// click on a launcher, a hand leaving the mouse) comes before it; short
// enough that a key typed into a lock a second after the user went quiet
// still ends the saver, so that no clock is left waiting behind the lock.
const uint32_t kAwayMs = 1000;

void OnIdled() { CoreTrace("the user is away"); }
// Both protocols tell it only after the idle time has passed.
void OnResumed() { s.back = true; }

void OnExtIdled(void*, ext_idle_notification_v1*) { OnIdled(); }
void OnExtResumed(void*, ext_idle_notification_v1*) { OnResumed(); }
const ext_idle_notification_v1_listener kExtIdleListener = {OnExtIdled, OnExtResumed};

void OnKdeIdle(void*, org_kde_kwin_idle_timeout*) { OnIdled(); }
void OnKdeResumed(void*, org_kde_kwin_idle_timeout*) { OnResumed(); }
const org_kde_kwin_idle_timeout_listener kKdeIdleListener = {OnKdeIdle, OnKdeResumed};

// ---- seat

void OnCapabilities(void*, wl_seat* seat, uint32_t caps) {
  bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
  if (keyboard && !s.keyboard) {
    s.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(s.keyboard, &kKeyboardListener, nullptr);
  } else if (!keyboard && s.keyboard) {
    // The last keyboard unplugged: the focus stays where it was, as the
    // activation does on Windows.
    if (wl_keyboard_get_version(s.keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
      wl_keyboard_release(s.keyboard);
    else
      wl_keyboard_destroy(s.keyboard);
    s.keyboard = nullptr;
  }
  if (pointer && !s.pointer) {
    s.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(s.pointer, &kPointerListener, nullptr);
  } else if (!pointer && s.pointer) {
    if (wl_pointer_get_version(s.pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
      wl_pointer_release(s.pointer);
    else
      wl_pointer_destroy(s.pointer);
    s.pointer = nullptr;
    s.pointerFocus = nullptr;
  }
}

void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {OnCapabilities, OnSeatName};

}  // namespace

bool WlInputSerial(uint32_t* serial) {
  *serial = s.inputSerial;
  return s.anyInput;
}

HWND WlKeyboardFocus() { return s.keyboardFocus; }

void WlWatchSeat(wl_seat* seat) { wl_seat_add_listener(seat, &kSeatListener, nullptr); }

void WlWatchActivity() {
  WlGlobals& g = Wl();
  if (!g.seat || s.idleNotification || s.kdeIdleTimeout) return;
  if (g.idleNotifier) {
    s.idleNotification =
        ext_idle_notifier_v1_get_idle_notification(g.idleNotifier, kAwayMs, g.seat);
    ext_idle_notification_v1_add_listener(s.idleNotification, &kExtIdleListener, nullptr);
    CoreTrace("the user's activity: told by ext_idle_notifier_v1");
  } else if (g.kdeIdle) {
    s.kdeIdleTimeout = org_kde_kwin_idle_get_idle_timeout(g.kdeIdle, g.seat, kAwayMs);
    org_kde_kwin_idle_timeout_add_listener(s.kdeIdleTimeout, &kKdeIdleListener, nullptr);
    CoreTrace("the user's activity: told by org_kde_kwin_idle");
  } else {
    CoreTrace("the user's activity: not told (only input to the saver ends it)");
  }
}

void WlForgetSeat() {
  if (s.idleNotification) ext_idle_notification_v1_destroy(s.idleNotification);
  if (s.kdeIdleTimeout) org_kde_kwin_idle_timeout_release(s.kdeIdleTimeout);
  if (s.keyboard) wl_keyboard_destroy(s.keyboard);
  if (s.pointer) wl_pointer_destroy(s.pointer);
  wl_seat_destroy(Wl().seat);
  xkb_state_unref(s.keys);
  xkb_keymap_unref(s.keymap);
  xkb_context_unref(s.context);
  s = InputState{};
}

void WlSettleActivation() {
  if (s.back) {
    // The user came back: where a window of ours has the keyboard, the
    // input reaches it and tells it; else the input went elsewhere.
    s.back = false;
    if (!s.active && !s.keyboardFocus) CoreUserActiveElsewhere();
  }
  // The keyboard left the active window and came back in one batch while
  // the pointer has left our windows, which cover every output: a surface
  // above ours took both (sway hands a lock screen's input inhibitor the
  // input so), which is a loss of the activation. Our own surfaces changing
  // moves the pointer among ours.
  bool lostAndBack = s.activeLeft && s.pointerLeft && s.keyboardFocus == s.active;
  s.activeLeft = false;
  if (lostAndBack) {
    CoreSetActive(s.active, false, nullptr);
    if (CoreFindWindow(s.active)) CoreSetActive(s.active, true, nullptr);
    return;
  }
  if (s.keyboardFocus == s.active) return;
  // Leave and enter come one after the other: the window losing the
  // keyboard hears which window of ours took it, if one did.
  HWND before = s.active;
  s.active = s.keyboardFocus;
  if (before) CoreSetActive(before, false, s.active);
  if (s.active) CoreSetActive(s.active, true, nullptr);
}

void WlForgetInput(HWND hWnd) {
  if (s.keyboardFocus == hWnd) s.keyboardFocus = nullptr;
  if (s.active == hWnd) s.active = nullptr;
  if (s.pointerFocus == hWnd) s.pointerFocus = nullptr;
  if (s.reported == hWnd) s.reported = nullptr;  // its surface is going
}

void WaylandBackend::SetCursor(HWND hWnd, HCURSOR hCursor) {
  // No cursor images here: a window can hide the cursor, or leave it be.
  if (!hCursor && s.pointer && s.pointerFocus == hWnd)
    wl_pointer_set_cursor(s.pointer, s.enterSerial, nullptr, 0, 0);
}
