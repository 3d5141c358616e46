// Input as Windows reports it: key presses, the pointer with the cursor
// request before it, buttons. Both window systems name keys by the X
// protocol's key symbols, which xkbcommon keeps.
#include <xkbcommon/xkbcommon-keysyms.h>

#include <optional>

#include "core.h"

namespace {

HWND s_cursorWindow = nullptr;   // the window WM_SETCURSOR was last sent to
std::optional<POINT> s_pointer;  // where on the screen it was last reported
bool s_settling = false;         // the displays changed since the last move heard

UINT VirtualKey(uint32_t sym) {
  // Letters and digits are their upper-case ASCII codes.
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return (UINT)(sym - XKB_KEY_a + 'A');
  if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) return (UINT)sym;
  switch (sym) {
    case XKB_KEY_space:
      return VK_SPACE;
    case XKB_KEY_Return:
      return VK_RETURN;
    case XKB_KEY_Escape:
      return VK_ESCAPE;
    case XKB_KEY_Tab:
      return VK_TAB;
    case XKB_KEY_BackSpace:
      return VK_BACK;
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R:
      return VK_SHIFT;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R:
      return VK_CONTROL;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
      return VK_MENU;
    case XKB_KEY_F10:
      return VK_F10;
    default:
      return 0;
  }
}

}  // namespace

void CorePostKey(HWND hWnd, uint32_t keysym, unsigned keyCode, bool altHeld) {
  if (CoreKeep([=] { CorePostKey(hWnd, keysym, keyCode, altHeld); })) return;
  // Windows sends keys typed with Alt, Alt itself and F10 (the menu key) as
  // system keys.
  bool system = altHeld || keysym == XKB_KEY_Alt_L || keysym == XKB_KEY_F10;
  // lParam: repeat count 1, the scan code in bits 16-23 (the kernel's key
  // codes are the PC scan codes for the main keys), and the Alt flag.
  LPARAM lParam = 1 | (LPARAM)(keyCode & 0xFF) << 16;
  if (altHeld) lParam |= (LPARAM)KF_ALTDOWN << 16;
  CorePost(hWnd, system ? WM_SYSKEYDOWN : WM_KEYDOWN, VirtualKey(keysym), lParam);
}

void CorePointerAt(HWND hWnd, POINT client, POINT screen, bool moved) {
  if (CoreKeep([=] { CorePointerAt(hWnd, client, screen, moved); })) return;
  if (moved && s_settling && s_pointer) {
    bool stayed = screen.x == s_pointer->x && screen.y == s_pointer->y;
    if (stayed || !CoreOnAMonitor(*s_pointer)) moved = false;
  }
  if (moved) s_settling = false;
  s_pointer = screen;
  // As on Windows: the window under the pointer may set the cursor, then
  // hears where the pointer is, unless the cursor request ended it.
  s_cursorWindow = hWnd;
  CoreSend(hWnd, WM_SETCURSOR, (WPARAM)hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  if (moved && CoreFindWindow(hWnd))
    CorePost(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
}

void CorePointerSettling() {
  if (CoreKeep([] { CorePointerSettling(); })) return;
  s_settling = true;
}

void CorePointerMovedByDevice() {
  if (CoreKeep([] { CorePointerMovedByDevice(); })) return;
  s_settling = false;
}

void CoreResetPointer() {
  s_pointer.reset();
  s_settling = false;
  s_cursorWindow = nullptr;
}

void CorePostButton(HWND hWnd, CoreButton button, int x, int y) {
  if (CoreKeep([=] { CorePostButton(hWnd, button, x, y); })) return;
  static const UINT kMessages[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  CorePost(hWnd, kMessages[(int)button], 0, MAKELPARAM(x, y));
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
  if (CoreFindWindow(s_cursorWindow)) CoreBackend()->SetCursor(s_cursorWindow, hCursor);
  return nullptr;
}
