// The X11 backend's factory, for the window systems' table.
#ifndef VESMOR_X11_H
#define VESMOR_X11_H

#include "core.h"

// The backend's one object.
Backend* TheX11Backend();

#endif
