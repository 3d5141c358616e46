// Test-only Windows host for the preview: opens a window, starts
//   SAVER /p <its handle in decimal>
// waits for the saver's child window, destroys its own window and reports
// how the saver ended. Exit codes: the saver's own exit code when it ended
// within the time; 10 it never showed a child filling the client area;
// 11 it could not be started; 12 it did not end after the host went.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

LRESULT CALLBACK HostProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// Keeps the host's window answering while it waits; returns whether the
// process ended within the time.
bool PumpUntil(HANDLE hProcess, DWORD ms) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) return WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0;
    if (MsgWaitForMultipleObjects(1, &hProcess, FALSE, ms - elapsed, QS_ALLINPUT) == WAIT_OBJECT_0)
      return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "PreviewHost";
  wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  RegisterClassA(&wc);
  HWND hHost = CreateWindowExA(0, "PreviewHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                               360, 280, nullptr, nullptr, wc.hInstance, nullptr);
  if (!hHost) return 2;

  char cmd[1024];
  snprintf(cmd, sizeof cmd, "\"%s\" /p %lu", argv[1], (unsigned long)(ULONG_PTR)hHost);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 11;

  // The child should appear and cover the host's client area.
  RECT host;
  GetClientRect(hHost, &host);
  bool filled = false;
  for (int i = 0; i < 100 && !filled; ++i) {
    PumpUntil(pi.hProcess, 100);
    HWND hChild = GetWindow(hHost, GW_CHILD);
    RECT child;
    if (hChild && GetClientRect(hChild, &child))
      filled = child.right == host.right && child.bottom == host.bottom;
  }
  printf("child %s\n", filled ? "fills the host" : "missing");
  fflush(stdout);

  DestroyWindow(hHost);
  bool ended = PumpUntil(pi.hProcess, 10000);
  DWORD code = 12;
  if (ended)
    GetExitCodeProcess(pi.hProcess, &code);
  else
    TerminateProcess(pi.hProcess, 1);
  if (!filled) return 10;
  return (int)code;
}
