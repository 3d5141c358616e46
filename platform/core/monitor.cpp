// The monitors, as the backend finds them, and the screen metrics.
#include <algorithm>

#include "core.h"

namespace {

// CoreSetMonitors replaces the list and the index together, and the rest of the file only reads
// them. An index past the end of the list, as with an empty one, means there is no primary
// monitor.
struct MonitorState {
  std::vector<RECT> monitors;  // in the window system's coordinates
  size_t primary = 0;
};
MonitorState s;

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

bool CoreSetMonitors(const std::vector<RECT>& monitors, size_t primary) {
  // The comparison has to come before the assignments below. With both ends of both lists given,
  // std::equal also compares their lengths, so a monitor added or removed counts as a change.
  bool changed = primary != s.primary || !std::equal(s.monitors.begin(), s.monitors.end(),
                                                     monitors.begin(), monitors.end(), Same);
  s.monitors = monitors;
  s.primary = primary;
  return changed;
}

bool CoreOnAMonitor(POINT point) {
  return std::any_of(s.monitors.begin(), s.monitors.end(), [&](const RECT& r) {
    // The right and bottom edges are outside: a monitor from 0 to 1920 holds x = 1919 but not
    // 1920, so a point on the seam belongs to one monitor only.
    return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
  });
}

RECT CorePrimaryMonitor() {
  return s.primary < s.monitors.size() ? s.monitors[s.primary] : RECT{0, 0, 0, 0};
}

int WINAPI GetSystemMetrics(int nIndex) {
  if (!CoreBackend()->Connect()) return 0;
  RECT primary = CorePrimaryMonitor();
  switch (nIndex) {
    case SM_CXSCREEN:
      return primary.right - primary.left;
    case SM_CYSCREEN:
      return primary.bottom - primary.top;
    default:
      return 0;
  }
}

// A monitor's handle is its place in the list, plus one.
BOOL WINAPI EnumDisplayMonitors(HDC, LPCRECT, MONITORENUMPROC lpfnEnum, LPARAM dwData) {
  if (!CoreBackend()->Connect() || !lpfnEnum) {
    CoreFail(ERROR_INVALID_PARAMETER, "EnumDisplayMonitors: %s",
             lpfnEnum ? "no display" : "no callback");
    return FALSE;
  }
  for (size_t i = 0; i < s.monitors.size(); ++i) {
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    GetMonitorInfoA((HMONITOR)(uintptr_t)(i + 1), &mi);
    if (!lpfnEnum((HMONITOR)(uintptr_t)(i + 1), nullptr, &mi.rcMonitor, dwData)) break;
  }
  return TRUE;
}

// In virtual-screen coordinates: the primary monitor's corner is (0, 0).
BOOL WINAPI GetMonitorInfoA(HMONITOR hMonitor, LPMONITORINFO lpmi) {
  size_t i = (size_t)(uintptr_t)hMonitor;
  if (!lpmi || i == 0 || i > s.monitors.size()) {
    CoreFail(ERROR_INVALID_MONITOR_HANDLE, "GetMonitorInfo: no monitor %zu", i);
    return FALSE;
  }
  RECT m = s.monitors[i - 1], primary = CorePrimaryMonitor();
  // With the primary monitor's left edge at 1920, a monitor spanning 0 to 1920 comes out as -1920
  // to 0: places left of or above the primary are negative.
  lpmi->rcMonitor = RECT{m.left - primary.left, m.top - primary.top, m.right - primary.left,
                         m.bottom - primary.top};
  lpmi->rcWork = lpmi->rcMonitor;
  lpmi->dwFlags = i - 1 == s.primary ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}
