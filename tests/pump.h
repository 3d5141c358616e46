// The message loop of an in-process test of the Linux Win32 subset, run
// until a condition holds.
#ifndef VESMOR_PUMP_H
#define VESMOR_PUMP_H

#include <windows.h>

#include <functional>

// Runs the message loop until the condition holds or about ms have passed
// (counted by a timer of the window's); true when it held.
inline bool PumpUntil(HWND hWnd, const std::function<bool()>& done, int ms = 5000) {
  const UINT_PTR kPoll = 9;
  SetTimer(hWnd, kPoll, 20, nullptr);
  bool met = false;
  for (int ticks = 0; ticks < ms / 20 && !(met = done());) {
    MSG msg;
    if (!GetMessageA(&msg, nullptr, 0, 0)) break;
    if (msg.message == WM_TIMER && msg.wParam == kPoll) ++ticks;
    DispatchMessageA(&msg);
  }
  KillTimer(hWnd, kPoll);
  return met;
}

#endif
