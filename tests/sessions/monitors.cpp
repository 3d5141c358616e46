/*
 * Holds the fixed monitor layouts and works out, from any layout, the pointer's resting place and
 * the size of the whole.
 */
#include "monitors.h"

#include <algorithm>

namespace harness {

const Layout kTwoMonitors = {"Two",
                             {{"RIGHT", 640, 0, 640, 480, true}, {"LEFT", 0, 0, 640, 480, false}}};
const Layout kThreeMonitors = {"Three",
                               {{"MIDDLE", 640, 480, 640, 480, true},
                                {"LEFT", 0, 480, 640, 480, false},
                                {"ABOVE", 640, 0, 640, 480, false}}};
const Layout kOverlappingMonitors = {
    "Overlapping", {{"PRIMARY", 0, 0, 640, 480, true}, {"OVER", 320, 240, 640, 480, false}}};

std::ostream& operator<<(std::ostream& os, const Layout& layout) { return os << layout.name; }

std::pair<int, int> RestingPlace(const Layout& layout) {
  // Needs at least one monitor. For kThreeMonitors the last is ABOVE at 640, 0, which gives 740,
  // 100.
  const Monitor& last = layout.monitors.back();
  return {last.x + 100, last.y + 100};
}

Area AreaOf(const Monitor& mon) { return Area{mon.x, mon.y, mon.width, mon.height}; }

void LayoutSize(const Layout& layout, int* width, int* height) {
  *width = *height = 0;
  // The furthest right and bottom edges, measured from 0, 0: kThreeMonitors gives 1280 by 960,
  // kOverlappingMonitors 960 by 720.
  for (const Monitor& m : layout.monitors) {
    *width = std::max(*width, m.x + m.width);
    *height = std::max(*height, m.y + m.height);
  }
}

}  // namespace harness
