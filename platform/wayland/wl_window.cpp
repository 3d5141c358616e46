// Windows: a top-level window is a wl_surface which, once shown, covers the
// output its corner is on as an overlay layer surface (or, where the
// compositor has no layer shell, a fullscreen toplevel). A window with the
// black brush, or one OpenGL cannot draw to, shows black.
#include <algorithm>

#include "wl_internal.h"

namespace {

uintptr_t s_nextHandle = 0x10000;

WlWindow* Find(void* data) { return WlFindWindow((HWND)data); }

// ---- asking for the keyboard

// The token came: used at once where the window shows already, else kept
// until it does.
void OnToken(void* data, xdg_activation_token_v1* token, const char* text) {
  WlWindow* win = Find(data);
  if (win) {
    win->tokenAsked = false;
    if (win->askKeyboard)
      win->token = text;
    else if (win->surf)
      xdg_activation_v1_activate(Wl().activation, text, win->surf->surface);
  }
  xdg_activation_token_v1_destroy(token);
}
const xdg_activation_token_v1_listener kTokenListener = {OnToken};

// Compositors give the keyboard only for a token tied to the seat's input
// to the program, and asked for by the surface that has the input (sway
// 1.8 and later; sway 1.7 for any): the last event the program heard, and
// the surface of ours the keyboard is on, if any. A token without a seat
// only marks the window urgent.
void AskToken(HWND hWnd, WlWindow* win) {
  if (!Wl().activation || win->tokenAsked) return;
  win->tokenAsked = true;
  xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(Wl().activation);
  xdg_activation_token_v1_add_listener(token, &kTokenListener, hWnd);
  uint32_t serial = 0;
  if (Wl().seat && WlInputSerial(&serial)) {
    xdg_activation_token_v1_set_serial(token, serial, Wl().seat);
    if (WlWindow* focused = WlFindWindow(WlKeyboardFocus()))
      xdg_activation_token_v1_set_surface(token, focused->surf->surface);
  } else {
    xdg_activation_token_v1_set_surface(token, win->surf->surface);
  }
  xdg_activation_token_v1_commit(token);
}

}  // namespace

void WlAskKeyboard(HWND hWnd, WlWindow* win) {
  if (!win->askKeyboard || !Wl().activation) return;
  win->askKeyboard = false;
  if (!win->token.empty()) {
    xdg_activation_v1_activate(Wl().activation, win->token.c_str(), win->surf->surface);
    win->token.clear();
  } else {
    AskToken(hWnd, win);  // used as it comes, unless one is on its way
  }
}

namespace {

void Configured(HWND hWnd, WlWindow* win, int width, int height);
void FollowScale(HWND hWnd, WlSurface* surf);

// The compositor's scale for the surface, in 120ths: drawn anew at it.
void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale120) {
  WlWindow* win = Find(data);
  if (!win || (int)scale120 == win->surf->told120) return;
  win->surf->told120 = (int)scale120;
  FollowScale((HWND)data, win->surf.get());
  if (win->surf->configured)
    Configured((HWND)data, win, win->surf->unitWidth, win->surf->unitHeight);
}
const wp_fractional_scale_v1_listener kFractionListener = {OnPreferredScale};

// Draws in the output's own pixels, as a DPI-aware Windows program does:
// where scales can be fractional, buffers of the surface's scale (as the
// compositor tells it, else as its output's mode and logical size say)
// shown through a viewport at its size in layout units; elsewhere buffers
// of the output's integer scale (on a fractional one the compositor scales
// down from the next integer). The one place a surface's scale is decided.
void FollowScale(HWND hWnd, WlSurface* surf) {
  // A whole scale read off the outputs needs no viewport: the buffer scale
  // says it, and the compositor shows the buffer as it is.
  if (WlFractional() && (Wl().fractionalScale || WlOutputScale120(surf->output) % 120 != 0)) {
    if (!surf->viewport) {
      surf->viewport = wp_viewporter_get_viewport(Wl().viewporter, surf->surface);
      wl_surface_set_buffer_scale(surf->surface, 1);
      if (Wl().fractionalScale) {
        surf->fraction = wp_fractional_scale_manager_v1_get_fractional_scale(Wl().fractionalScale,
                                                                             surf->surface);
        wp_fractional_scale_v1_add_listener(surf->fraction, &kFractionListener, hWnd);
      }
    }
    // Until the compositor says, if it does, the output's own.
    surf->scale120 = surf->told120 ? surf->told120 : WlOutputScale120(surf->output);
    return;
  }
  if (surf->viewport) {
    wp_viewport_destroy(surf->viewport);
    surf->viewport = nullptr;
  }
  // The outputs' logical sizes, where known, say it as the monitors have
  // it; wl_output's integer scale may come after them.
  int scale = !surf->output    ? 1
              : WlFractional() ? WlOutputScale120(surf->output) / 120
                               : std::max(1, surf->output->scale);
  if (scale * 120 == surf->scale120) return;
  surf->scale120 = scale * 120;
  wl_surface_set_buffer_scale(surf->surface, scale);
  if (surf->content) wl_surface_set_buffer_scale(surf->content, scale);
}

// The output's place and size in the layout, and the box around every
// output's: false where xdg-output has not said them.
bool LayoutOf(const WlOutput* own, RECT* ownRect, RECT* all) {
  if (!own || !own->logical) return false;
  *ownRect = RECT{own->x, own->y, own->x + own->width, own->y + own->height};
  *all = *ownRect;
  for (const WlOutput* o : Wl().outputs) {
    if (!o->logical) return false;
    all->left = std::min(all->left, (LONG)o->x);
    all->top = std::min(all->top, (LONG)o->y);
    all->right = std::max(all->right, (LONG)(o->x + o->width));
    all->bottom = std::max(all->bottom, (LONG)(o->y + o->height));
  }
  return true;
}

// A fullscreen toplevel the compositor sized to the whole layout rather
// than to its output lies over every output from the layout's corner: the
// window keeps its output's size, and shows on a subsurface at its
// output's place; the toplevel shows nothing. Changes the size to the one
// the window shows at.
void CoverOwnOutput(HWND hWnd, WlWindow* win, int* width, int* height) {
  WlSurface* surf = win->surf.get();
  RECT own, all;
  bool spanned = Wl().subcompositor && !surf->viewport && Wl().outputs.size() > 1 &&
                 LayoutOf(surf->output, &own, &all) && *width == all.right - all.left &&
                 *height == all.bottom - all.top &&
                 (*width != own.right - own.left || *height != own.bottom - own.top);
  if (!spanned && !surf->content) return;
  int scale = surf->scale120 / 120;
  if (!surf->content) {
    // What was drawn on the surface itself goes to the new one.
    WlDropGL(win->surf.get());
    surf->content = wl_compositor_create_surface(Wl().compositor);
    wl_surface_set_buffer_scale(surf->content, scale);
    surf->subsurface =
        wl_subcompositor_get_subsurface(Wl().subcompositor, surf->content, surf->surface);
    wl_subsurface_set_desync(surf->subsurface);
    wl_region* none = wl_compositor_create_region(Wl().compositor);
    wl_surface_set_input_region(surf->surface, none);
    wl_region_destroy(none);
    WlShownOff(win);
    WlRebindGL(hWnd);
  }
  // Once spanned and then not, the content covers the surface as it is.
  wl_subsurface_set_position(surf->subsurface, spanned ? own.left - all.left : 0,
                             spanned ? own.top - all.top : 0);
  if (surf->clear) wl_buffer_destroy(surf->clear);
  surf->clear = WlZeroBuffer(*width * scale, *height * scale, WL_SHM_FORMAT_ARGB8888);
  wl_surface_attach(surf->surface, surf->clear, 0, 0);
  wl_surface_damage_buffer(surf->surface, 0, 0, *width * scale, *height * scale);
  wl_surface_commit(surf->surface);
  if (spanned) {
    *width = own.right - own.left;
    *height = own.bottom - own.top;
  }
}

// Tells the window what the compositor made of it (its size in the
// layout's units, which the window has in pixels). The first configure of a
// role lets the surface show: a paint then, as an exposure, so that what
// was due meanwhile is drawn.
void Configured(HWND hWnd, WlWindow* win, int width, int height) {
  WlSurface* surf = win->surf.get();
  bool first = !surf->configured;
  surf->configured = true;
  surf->unitWidth = std::max(1, width);
  surf->unitHeight = std::max(1, height);
  FollowScale(hWnd, win->surf.get());
  if (surf->viewport)
    wp_viewport_set_destination(surf->viewport, surf->unitWidth, surf->unitHeight);
  width = WlToPixels(surf->unitWidth, surf->scale120);
  height = WlToPixels(surf->unitHeight, surf->scale120);
  WlShownSized(hWnd, win, width, height);
  if (first) CoreInvalidate(win);
  CoreResized(hWnd, width, height);
}

// ---- the layer surface's events

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                      uint32_t height) {
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  if (WlWindow* win = Find(data)) Configured((HWND)data, win, (int)width, (int)height);
}
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
  // Its output went: the window lives on, to be shown again where it moves.
  if (WlWindow* win = Find(data)) win->surf->closed = true;
}
const zwlr_layer_surface_v1_listener kLayerListener = {OnLayerConfigure, OnLayerClosed};

// ---- the fullscreen toplevel's events

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  // Applied when the surface's configure event ends the sequence.
  if (WlWindow* win = Find(data)) {
    win->surf->offeredWidth = width;
    win->surf->offeredHeight = height;
  }
}
void OnToplevelClose(void* data, xdg_toplevel*) {
  // As the close button does on Windows.
  if (Find(data)) CorePost((HWND)data, WM_CLOSE, 0, 0);
}
// The later events are not sent at the version bound.
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, nullptr,
                                                 nullptr};

void OnXdgConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  WlWindow* win = Find(data);
  if (!win) return;
  WlSurface* surf = win->surf.get();
  // A size of 0 leaves it to the window.
  int width = surf->offeredWidth > 0 ? surf->offeredWidth : win->width * 120 / surf->scale120;
  int height = surf->offeredHeight > 0 ? surf->offeredHeight : win->height * 120 / surf->scale120;
  CoverOwnOutput((HWND)data, win, &width, &height);
  Configured((HWND)data, win, width, height);
}
const xdg_surface_listener kXdgSurfaceListener = {OnXdgConfigure};

// ---- roles

// Lays the layer surface over the part of its output the window covers:
// the whole output, as it is now and as it changes, where the window covers
// it all; else its place and size there (beside an output that overlaps
// another, the compositor shows that one's windows where they overlap).
void PlaceLayer(WlWindow* win, int x, int y, int width, int height) {
  WlSurface* surf = win->surf.get();
  RECT part;
  if (surf->output && WlPartOf(surf->output, x, y, width, height, &part)) {
    zwlr_layer_surface_v1_set_anchor(
        surf->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_margin(surf->layer, part.top, 0, 0, part.left);
    zwlr_layer_surface_v1_set_size(surf->layer, part.right - part.left, part.bottom - part.top);
  } else {
    zwlr_layer_surface_v1_set_anchor(
        surf->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_margin(surf->layer, 0, 0, 0, 0);
    zwlr_layer_surface_v1_set_size(surf->layer, 0, 0);
  }
}

// Gives the window's surface, of the size, its role on the output its
// corner is on; the compositor answers with the size.
void MakeRole(HWND hWnd, WlWindow* win, int width, int height) {
  WlSurface* surf = win->surf.get();
  WlGlobals& g = Wl();
  surf->output = WlOutputAt(win->x, win->y);
  FollowScale(hWnd, win->surf.get());
  wl_output* output = surf->output ? surf->output->output : nullptr;
  if (g.layerShell) {
    surf->layer = zwlr_layer_shell_v1_get_layer_surface(
        g.layerShell, surf->surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "vesmor");
    zwlr_layer_surface_v1_add_listener(surf->layer, &kLayerListener, hWnd);
    PlaceLayer(win, win->x, win->y, width, height);
    // Over panels too, which otherwise keep their place.
    zwlr_layer_surface_v1_set_exclusive_zone(surf->layer, -1);
    // A window shown with the activation takes the keyboard from every
    // other surface for as long as it is there.
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        surf->layer, win->activate ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                   : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  } else {
    surf->xdgSurface = xdg_wm_base_get_xdg_surface(g.wmBase, surf->surface);
    xdg_surface_add_listener(surf->xdgSurface, &kXdgSurfaceListener, hWnd);
    surf->toplevel = xdg_surface_get_toplevel(surf->xdgSurface);
    xdg_toplevel_add_listener(surf->toplevel, &kToplevelListener, hWnd);
    xdg_toplevel_set_app_id(surf->toplevel, "vesmor");
    xdg_toplevel_set_fullscreen(surf->toplevel, output);
  }
  wl_surface_commit(surf->surface);
}

// Takes the role away with the surface it was given to (a role, once given,
// stays with its surface); the window gets a fresh one unless it is going.
void DropRole(HWND hWnd, WlWindow* win, bool going) {
  WlForgetInput(hWnd);
  win->surf.reset();
  if (!going) win->surf = std::make_unique<WlSurface>();
}

}  // namespace

WlSurface::WlSurface() : surface(wl_compositor_create_surface(Wl().compositor)) {}

WlSurface::~WlSurface() {
  WlDropGL(this);
  if (layer) zwlr_layer_surface_v1_destroy(layer);
  if (toplevel) xdg_toplevel_destroy(toplevel);
  if (xdgSurface) xdg_surface_destroy(xdgSurface);
  if (black) wl_buffer_destroy(black);
  if (viewport) wp_viewport_destroy(viewport);
  if (fraction) wp_fractional_scale_v1_destroy(fraction);
  if (subsurface) wl_subsurface_destroy(subsurface);
  if (content) wl_surface_destroy(content);
  if (clear) wl_buffer_destroy(clear);
  wl_surface_destroy(surface);
}

WlWindow* WlFindWindow(HWND hWnd) {
  // Every window in the table is this backend's.
  return static_cast<WlWindow*>(CoreFindWindow(hWnd));
}

HWND WlFindSurface(wl_surface* surface) {
  if (!surface) return nullptr;
  for (HWND hWnd : CoreWindows())
    if (const WlSurface* surf = WlFindWindow(hWnd)->surf.get())
      if (surf->surface == surface || surf->content == surface) return hWnd;
  return nullptr;
}

void WlFollowScales() {
  for (HWND hWnd : CoreWindows()) {
    WlWindow* win = WlFindWindow(hWnd);
    if (!win->surf->configured || win->surf->told120) continue;
    int before = win->surf->scale120;
    FollowScale(hWnd, win->surf.get());
    if (win->surf->scale120 != before)
      Configured(hWnd, win, win->surf->unitWidth, win->surf->unitHeight);
  }
}

void WlOutputsChanged() {
  // An output that goes takes its layer surfaces with it; they are made
  // anew where the program moves the windows.
  for (HWND hWnd : CoreWindows()) {
    WlWindow* win = WlFindWindow(hWnd);
    bool kept = false;
    for (WlOutput* o : Wl().outputs) kept = kept || o == win->surf->output;
    if (!kept) win->surf->output = nullptr;
  }
}

CoreWindow* WaylandBackend::NewWindow(const CoreWindow& record, const WNDCLASSA& cls, DWORD, int x,
                                      int y, HWND, HWND* hWnd, std::string& why) {
  if (!record.topLevel) {
    why = "Wayland lends no window to draw in";
    return nullptr;
  }
  auto* win = new WlWindow;
  static_cast<CoreWindow&>(*win) = record;
  win->x = x;
  win->y = y;
  win->glCapable = WlHasGL();
  WlShownMade(win, cls);
  win->surf = std::make_unique<WlSurface>();
  *hWnd = (HWND)s_nextHandle;
  s_nextHandle += 4;
  return win;
}

void WaylandBackend::DropWindow(HWND hWnd) {
  WlWindow* win = WlFindWindow(hWnd);
  DropRole(hWnd, win, true);
  WlForgetGL(hWnd);
}

void WaylandBackend::Show(HWND hWnd, bool activate) {
  WlWindow* win = WlFindWindow(hWnd);
  win->activate = activate;
  MakeRole(hWnd, win, win->width, win->height);
}

void WaylandBackend::Activate(HWND hWnd) {
  WlWindow* win = WlFindWindow(hWnd);
  if (win->activate || !win->surf->layer) return;
  win->activate = true;
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      win->surf->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  wl_surface_commit(win->surf->surface);
}

void WaylandBackend::Move(HWND hWnd, int x, int y, int width, int height) {
  WlWindow* win = WlFindWindow(hWnd);
  bool placed = x != win->x || y != win->y || width != win->width || height != win->height;
  win->x = x;
  win->y = y;
  if (win->surf->eglWindow) wl_egl_window_resize(win->surf->eglWindow, width, height, 0, 0);
  // On another output, or none since its own went: a role made anew there.
  if (win->visible &&
      (win->surf->closed || !win->surf->output || WlOutputAt(x, y) != win->surf->output)) {
    // The token is asked for while the surface that has the keyboard is
    // still there: a compositor gives none to a surface without it.
    if (win->activate && win->surf->toplevel) AskToken(hWnd, win);
    DropRole(hWnd, win, false);
    MakeRole(hWnd, win, width, height);
    // A toplevel made anew is not given the keyboard by every compositor
    // as the first one was: the clock window, which has the activation,
    // asks for it once it shows.
    win->askKeyboard = win->activate && win->surf->toplevel;
    WlRebindGL(hWnd);
  } else if (placed && win->visible && win->surf->layer) {
    PlaceLayer(win, x, y, width, height);
    wl_surface_commit(win->surf->surface);
  }
}

bool WaylandBackend::ForeignClientRect(HWND, LPRECT, std::string& why) {
  why = "not a window of ours, and Wayland shows no other";
  return false;
}

bool WaylandBackend::Offset(HWND hWndFrom, HWND hWndTo, POINT* offset, std::string& why) {
  WlWindow* from = hWndFrom ? WlFindWindow(hWndFrom) : nullptr;
  WlWindow* to = hWndTo ? WlFindWindow(hWndTo) : nullptr;
  if ((hWndFrom && !from) || (hWndTo && !to)) {
    why = "a window that is not ours";
    return false;
  }
  // Every window is top-level: its corner is its place on the screen.
  *offset = POINT{(from ? from->x : 0) - (to ? to->x : 0), (from ? from->y : 0) - (to ? to->y : 0)};
  return true;
}
