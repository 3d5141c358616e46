// The in-process tests run the core on X11, under their fixtures' Xvfb, as
// the program's entry would install it.
#include "x11.h"

namespace {

const bool kInstalled = (CoreSetBackend(TheX11Backend()), true);

}  // namespace
