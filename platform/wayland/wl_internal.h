// The one interface between the files of the Wayland backend of the Win32
// subset. A saver's top-level windows become layer surfaces on the overlay
// layer, one output each (or, without the layer shell, fullscreen
// toplevels); windows inside others are not offered, as Wayland lends no
// window of another program to draw in.
#ifndef VESMOR_WL_INTERNAL_H
#define VESMOR_WL_INTERNAL_H

#include <EGL/egl.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wayland.h"
// The generated C names an argument "namespace".
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1.h"
#undef namespace
#include "ext-idle-notify-v1.h"
#include "fractional-scale-v1.h"
#include "idle.h"
#include "viewporter.h"
#include "xdg-activation-v1.h"
#include "xdg-output-unstable-v1.h"
#include "xdg-shell.h"

// The backend: each method is defined in the file that its part is in.
class WaylandBackend : public Backend {
 public:
  const char* Name() override { return "Wayland"; }
  bool Connect() override;        // wl_display.cpp
  void ReadEvents() override;     // wl_display.cpp
  void RoundTrip() override;      // wl_display.cpp
  void Flush() override;          // wl_display.cpp
  bool EventsWaiting() override;  // wl_display.cpp
  int Fd() override;              // wl_display.cpp
  CoreWindow* NewWindow(const CoreWindow& record, const WNDCLASSA& cls, DWORD dwExStyle, int x,
                        int y, HWND hWndParent, HWND* hWnd, std::string& why) override;  // ditto
  void DropWindow(HWND hWnd) override;                                          // wl_window.cpp
  void Show(HWND hWnd, bool activate) override;                                 // wl_window.cpp
  void Activate(HWND hWnd) override;                                            // wl_window.cpp
  void Move(HWND hWnd, int x, int y, int width, int height) override;           // wl_window.cpp
  bool ForeignClientRect(HWND hWnd, LPRECT lpRect, std::string& why) override;  // wl_window.cpp
  bool Offset(HWND hWndFrom, HWND hWndTo, POINT* offset, std::string& why) override;  // ditto
  void SetCursor(HWND hWnd, HCURSOR hCursor) override;  // wl_input.cpp
  HGLRC CreateContext(HWND hWnd) override;              // wl_egl.cpp
  bool MakeCurrent(HWND hWnd, HGLRC context) override;  // wl_egl.cpp
  bool SwapBuffers(HWND hWnd) override;                 // wl_egl.cpp
};

// ---- wl_display.cpp: the connection, its globals, the outputs ------------

struct WlOutput {
  uint32_t name = 0;  // the registry's
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  int x = 0, y = 0;  // the layout's (logical) coordinates
  int width = 0, height = 0;
  int modeWidth = 0, modeHeight = 0, scale = 1;  // without xdg-output
  bool logical = false;                          // xdg-output gave the place and size
};

struct WlGlobals {
  wl_display* display = nullptr;
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  xdg_wm_base* wmBase = nullptr;
  zxdg_output_manager_v1* outputManager = nullptr;
  xdg_activation_v1* activation = nullptr;  // asks for the keyboard for a toplevel
  // Tell when the user is active again, wherever the input goes; the first
  // offered is used.
  ext_idle_notifier_v1* idleNotifier = nullptr;
  org_kde_kwin_idle* kdeIdle = nullptr;
  // Fractional scales are drawn for through a viewport, told by the
  // compositor or, without that, read off the outputs (xdg-output).
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale = nullptr;
  std::vector<WlOutput*> outputs;  // in the order the compositor lists them
};
// The connection and what it offers; display is null when there is none.
WlGlobals& Wl();

// The output that shows the point of screen coordinates (where outputs
// overlap, the one whose corner it is), else the first; null without
// outputs.
WlOutput* WlOutputAt(int x, int y);
// The part of the output a window of screen coordinates covers, in the
// output's layout units from its corner: false where it covers all of it,
// or none.
bool WlPartOf(const WlOutput* o, int x, int y, int width, int height, RECT* part);
// Whether surfaces draw in fractional scales through a viewport: where the
// compositor tells them their scale, or where the outputs' logical sizes
// (xdg-output) beside their modes tell it.
bool WlFractional();
// The output's pixels a layout unit, times 120 (fractional scales' unit):
// its mode over its logical size where scales are fractional, else its
// integer scale.
int WlOutputScale120(const WlOutput* o);
// Layout units in pixels at a scale (times 120), to the nearest; places
// left of or above the origin round as those right of it and below do.
inline int WlToPixels(int units, int scale120) {
  int scaled = units * scale120 + 60;
  return scaled >= 0 ? scaled / 120 : -((-scaled + 119) / 120);
}

// ---- wl_window.cpp: windows and their surfaces ----------------------------

// A window's wl_surface and everything made for it while it shows: the
// role, the scale it draws at, the viewport, what it shows (black, OpenGL's
// surface), and the subsurface that shows its pixels where the compositor
// spans it. Made whole with a fresh wl_surface and dropped whole (a role,
// once given, stays with its surface), so that nothing of one surface is
// left over for the next.
struct WlSurface {
  WlSurface();  // a fresh wl_surface, without a role
  ~WlSurface();
  WlSurface(const WlSurface&) = delete;
  WlSurface& operator=(const WlSurface&) = delete;

  wl_surface* surface = nullptr;
  // The role, once shown: a layer surface, or a fullscreen toplevel.
  zwlr_layer_surface_v1* layer = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  int offeredWidth = 0, offeredHeight = 0;  // the toplevel's last configure
  WlOutput* output = nullptr;               // the output the role was made for
  // Its buffers' pixels a layout unit, times 120, as wl_window.cpp's
  // FollowScale alone decides it; the compositor's say, where it told
  // (0 before).
  int scale120 = 120;
  int told120 = 0;
  wp_viewport* viewport = nullptr;  // where scales are fractional
  wp_fractional_scale_v1* fraction = nullptr;
  int unitWidth = 0, unitHeight = 0;  // the last configure's size, in layout units
  bool configured = false;            // the role's first configure acked: buffers may come
  bool closed = false;                // the compositor took the role away
  // What it shows (wl_shown.cpp's alone): black due if its paint brings
  // no frame; the black buffer shown.
  bool blackDue = false;
  wl_buffer* black = nullptr;
  int blackWidth = 0, blackHeight = 0;
  wl_egl_window* eglWindow = nullptr;
  EGLSurface eglSurface = EGL_NO_SURFACE;
  // Where the compositor makes a fullscreen window cover more than its
  // output (cage spans each over the whole layout): what the window shows
  // goes on a subsurface at its output's place, and the surface itself is
  // clear and takes no input, so that each output shows its own window.
  wl_surface* content = nullptr;
  wl_subsurface* subsurface = nullptr;
  wl_buffer* clear = nullptr;
};

struct WlWindow : CoreWindow {
  int x = 0, y = 0;                 // the corner, in screen coordinates
  bool activate = false;            // shown to take the keyboard
  std::unique_ptr<WlSurface> surf;  // null only once the window is going
  bool askKeyboard = false;         // a toplevel to ask the keyboard for once it shows
  bool tokenAsked = false;          // an activation token is on its way
  std::string token;                // one that came before the toplevel showed
  // Black until a frame, or nothing (wl_shown.cpp's alone).
  bool blackUntilDrawn = false;
};

// The surface that shows the window's pixels.
inline wl_surface* WlShown(const WlWindow* win) {
  return win->surf->content ? win->surf->content : win->surf->surface;
}

WlWindow* WlFindWindow(HWND hWnd);
// The window a surface of ours belongs to (its own, or the one showing
// its pixels), or null.
HWND WlFindSurface(wl_surface* surface);
// Asks the compositor to give a toplevel shown anew the keyboard, where it
// is to have it (askKeyboard) and the compositor lets it.
void WlAskKeyboard(HWND hWnd, WlWindow* win);
// The outputs changed: windows follow once the program moves them.
void WlOutputsChanged();
// The outputs said their scales anew: each window draws at its output's,
// where the compositor does not tell it its own.
void WlFollowScales();

// ---- wl_shown.cpp: what a window's surface shows ---------------------------
// (nothing, then black, then OpenGL's frames)

// A buffer of the size from zero-filled shared memory: black in XRGB,
// clear in ARGB; null when there is no memory for it.
wl_buffer* WlZeroBuffer(int width, int height, uint32_t format);
// A window made, of the class: black until drawn, or nothing.
void WlShownMade(WlWindow* win, const WNDCLASSA& cls);
// The role's configure gave the window a size in pixels: the frames follow
// it, or black shows at it (at once where OpenGL is not to cover the
// window, else where its paint brings no frame).
void WlShownSized(HWND hWnd, WlWindow* win, int width, int height);
// Shows black the windows whose paint since their configure brought no
// frame: a window must show, drawn or not. At each read of events.
void WlShowDueBlack();
// OpenGL will not draw to the window it was to cover: black covers it.
void WlShownNoFrames(HWND hWnd);
// OpenGL presented a frame: it takes the place of black.
void WlShownFrame(HWND hWnd, WlWindow* win);
// Another surface of the window's own (a subsurface) takes the place of
// the one that showed its pixels.
void WlShownOff(WlWindow* win);

// ---- wl_input.cpp: the seat: keyboard, pointer, activation ----------------

// Takes the seat's capabilities as they come and go.
void WlWatchSeat(wl_seat* seat);
// Lets go of the seat and its keyboard and pointer (the connection is
// going).
void WlForgetSeat();
// Asks the compositor to tell when the user is active again after a
// moment away, where it can (once the seat is known).
void WlWatchActivity();
// Tells windows of the keyboard's moves, and of the user's activity
// elsewhere, once the events read are handled.
void WlSettleActivation();
// The serial of the seat's last event to the program (the keyboard or the
// pointer coming, a key, a button); false before any.
bool WlInputSerial(uint32_t* serial);
// The window of ours the keyboard is on, or null.
HWND WlKeyboardFocus();
// A window is going: the keyboard and pointer forget it.
void WlForgetInput(HWND hWnd);

// ---- wl_egl.cpp: WGL over EGL ---------------------------------------------

// Whether a desktop OpenGL context can be had (asked once).
bool WlHasGL();
// Lets go of the EGL surface over the wl_surface showing the window's
// pixels, which is going.
void WlDropGL(WlSurface* surf);
// After the window got a new wl_surface: the context draws there again.
void WlRebindGL(HWND hWnd);
// The window is going: no context draws to it any more.
void WlForgetGL(HWND hWnd);

#endif
