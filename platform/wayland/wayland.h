// The Wayland backend's factory, for the window systems' table.
#ifndef VESMOR_WAYLAND_H
#define VESMOR_WAYLAND_H

#include "core.h"

// The backend's one object.
Backend* TheWaylandBackend();

#endif
