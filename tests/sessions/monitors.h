// Monitor layouts a session can be made with, in the layout's coordinates
// (an X screen's: the corner of the whole at 0, 0).
#ifndef VESMOR_MONITORS_H
#define VESMOR_MONITORS_H

#include <ostream>
#include <utility>
#include <vector>

#include "image.h"

namespace harness {

struct Monitor {
  const char* name;
  int x, y, width, height;
  bool primary;
};

struct Layout {
  const char* name;
  std::vector<Monitor> monitors;  // the primary one first
};
std::ostream& operator<<(std::ostream& os, const Layout& layout);

// Two monitors side by side, the right one primary; and three, with one
// left of and one above the primary, so that they lie at negative
// coordinates from its corner.
extern const Layout kTwoMonitors;
extern const Layout kThreeMonitors;
// Two that overlap: the second's corner over the middle of the primary,
// as monitors placed over each other are.
extern const Layout kOverlappingMonitors;

// Where the pointer rests over the layout before input ends the saver:
// over its last monitor. Sessions whose windows are told of the pointer as
// they appear under it put it there before the saver starts, so that its
// first report is where it rests.
std::pair<int, int> RestingPlace(const Layout& layout);
// The monitor's rectangle.
Area AreaOf(const Monitor& mon);
// The size that holds the whole layout.
void LayoutSize(const Layout& layout, int* width, int* height);

}  // namespace harness

#endif
