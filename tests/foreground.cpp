// Test-only Windows tool: writes on standard error the foreground window's
// rectangle and class name, as "left top right bottom class", or "none".
#include <windows.h>

#include <cstdio>

int main() {
  HWND hWnd = GetForegroundWindow();
  RECT rect;
  char name[256];
  if (!hWnd || !GetWindowRect(hWnd, &rect) || !GetClassNameA(hWnd, name, sizeof name)) {
    fprintf(stderr, "none\n");
    return 1;
  }
  fprintf(stderr, "%ld %ld %ld %ld %s\n", rect.left, rect.top, rect.right, rect.bottom, name);
  return 0;
}
