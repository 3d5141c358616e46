// The connection to the Wayland compositor, the globals it offers, the
// outputs as monitors, and reading its events.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wl_internal.h"

namespace {

struct DisplayState {
  WlGlobals globals;
  wl_registry* registry = nullptr;
  bool tried = false;
  bool broke = false;           // the connection broke while connecting
  bool started = false;         // the first outputs are known
  bool outputsChanged = false;  // since the windows were last told
  bool outputsSaid = false;     // outputs told of themselves since (a scale, perhaps)
};
DisplayState s;

// The output as a monitor, in pixels as Windows gives them to a DPI-aware
// program: its size in the layout (as xdg-output says, else from its mode)
// times its scale, at its place in the layout times the largest scale, so
// that outputs of smaller scales beside it never overlap it.
RECT OutputRect(const WlOutput* o) {
  int largest = 120;
  for (const WlOutput* other : s.globals.outputs)
    largest = std::max(largest, WlOutputScale120(other));
  int scale120 = WlOutputScale120(o);
  int width = o->logical ? WlToPixels(o->width, scale120) : o->modeWidth;
  int height = o->logical ? WlToPixels(o->height, scale120) : o->modeHeight;
  int x = WlToPixels(o->x, largest), y = WlToPixels(o->y, largest);
  return RECT{x, y, x + width, y + height};
}

void FindMonitors() {
  std::vector<RECT> monitors;
  size_t primary = 0;
  bool atOrigin = false;
  for (WlOutput* o : s.globals.outputs) {
    RECT r = OutputRect(o);
    if (r.right <= r.left || r.bottom <= r.top) continue;
    // Wayland has no primary output, and the order the compositor lists
    // them in is not the user's: the main one is the one at the layout's
    // origin, as X11's primary is by default; else the first listed.
    if (!atOrigin && o->x == 0 && o->y == 0) {
      atOrigin = true;
      primary = monitors.size();
    }
    monitors.push_back(r);
  }
  if (CoreSetMonitors(monitors, primary) && s.started) s.outputsChanged = true;
  // A scale may change where the monitors in pixels do not (1.5 to 1 with
  // the mode's pixels kept).
  s.outputsSaid = true;
}

// ---- outputs

void OnGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                const char*, const char*, int32_t) {
  auto* o = static_cast<WlOutput*>(data);
  if (!o->logical) {
    o->x = x;
    o->y = y;
  }
}
void OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* o = static_cast<WlOutput*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    o->modeWidth = width;
    o->modeHeight = height;
  }
}
void OnDone(void*, wl_output*) { FindMonitors(); }
void OnScale(void* data, wl_output*, int32_t factor) {
  static_cast<WlOutput*>(data)->scale = factor;
}
// Names and descriptions come with version 4, above the one bound.
const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnDone, OnScale, nullptr, nullptr};

void OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* o = static_cast<WlOutput*>(data);
  o->logical = true;
  o->x = x;
  o->y = y;
}
void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  auto* o = static_cast<WlOutput*>(data);
  o->logical = true;
  o->width = width;
  o->height = height;
}
void OnXdgDone(void*, zxdg_output_v1*) { FindMonitors(); }
void OnXdgName(void*, zxdg_output_v1*, const char*) {}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgDone,
                                                    OnXdgName, OnXdgDescription};

void WatchLogical(WlOutput* o) {
  if (!s.globals.outputManager || o->xdgOutput) return;
  o->xdgOutput = zxdg_output_manager_v1_get_xdg_output(s.globals.outputManager, o->output);
  zxdg_output_v1_add_listener(o->xdgOutput, &kXdgOutputListener, o);
}

// ---- the registry

void OnPing(void*, xdg_wm_base* wmBase, uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }
const xdg_wm_base_listener kWmBaseListener = {OnPing};

template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  WlGlobals& g = s.globals;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    g.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
  } else if (strcmp(interface, wl_subcompositor_interface.name) == 0) {
    g.subcompositor =
        Bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    g.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && !g.seat) {
    g.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
    WlWatchSeat(g.seat);
  } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    g.layerShell =
        Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    g.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
    xdg_wm_base_add_listener(g.wmBase, &kWmBaseListener, nullptr);
  } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    g.outputManager =
        Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
    for (WlOutput* o : g.outputs) WatchLogical(o);
  } else if (strcmp(interface, xdg_activation_v1_interface.name) == 0) {
    g.activation =
        Bind<xdg_activation_v1>(registry, name, &xdg_activation_v1_interface, version, 1);
  } else if (strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
    g.idleNotifier =
        Bind<ext_idle_notifier_v1>(registry, name, &ext_idle_notifier_v1_interface, version, 1);
  } else if (strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
    g.kdeIdle = Bind<org_kde_kwin_idle>(registry, name, &org_kde_kwin_idle_interface, version, 1);
  } else if (strcmp(interface, wp_viewporter_interface.name) == 0) {
    g.viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
  } else if (strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
    g.fractionalScale = Bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (strcmp(interface, wl_output_interface.name) == 0) {
    auto* o = new WlOutput;
    o->name = name;
    o->output = Bind<wl_output>(registry, name, &wl_output_interface, version, 3);
    wl_output_add_listener(o->output, &kOutputListener, o);
    WatchLogical(o);
    g.outputs.push_back(o);
  }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t name) {
  auto& outputs = s.globals.outputs;
  auto it = std::find_if(outputs.begin(), outputs.end(),
                         [&](const WlOutput* o) { return o->name == name; });
  if (it == outputs.end()) return;
  WlOutput* o = *it;
  outputs.erase(it);
  WlOutputsChanged();  // no window keeps a pointer to it
  if (o->xdgOutput) zxdg_output_v1_destroy(o->xdgOutput);
  // Releasing came with version 3; before it, the proxy only goes.
  if (wl_output_get_version(o->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(o->output);
  else
    wl_output_destroy(o->output);
  delete o;
  FindMonitors();
}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// A connection that breaks once the program runs on it is lost (code 1);
// while connecting, it only means there is no display there: Connect then
// gives up (false here), and the next window system is tried.
bool Broken() {
  if (s.started) CoreConnectionLost("Wayland");
  s.broke = true;
  return false;
}

bool Dispatch() { return wl_display_dispatch_pending(s.globals.display) >= 0 || Broken(); }

// libwayland's own messages belong to the trace: the program is otherwise
// silent.
void LogToTrace(const char* format, va_list args) {
  char line[512];
  vsnprintf(line, sizeof line, format, args);
  line[strcspn(line, "\n")] = '\0';
  CoreTrace("libwayland: %s", line);
}

void OnSynced(void* data, wl_callback* callback, uint32_t) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(callback);
}
const wl_callback_listener kSyncListener = {OnSynced};

// Reads what the compositor sends within the time (0: only what has
// arrived) and dispatches it: false when nothing came or the connection
// broke while connecting.
bool ReadWithin(int timeoutMs) {
  wl_display* display = s.globals.display;
  while (wl_display_prepare_read(display) != 0)
    if (!Dispatch()) return false;
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return Broken();
  }
  struct pollfd pfd = {wl_display_get_fd(display), POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) <= 0) {
    wl_display_cancel_read(display);
    return false;
  }
  if (wl_display_read_events(display) < 0) return Broken();
  return Dispatch();
}

// A round trip that gives up at the deadline: false when the compositor
// did not answer by then; a broken connection is lost.
bool RoundtripBy(int64_t deadline) {
  bool synced = false;
  wl_callback* callback = wl_display_sync(s.globals.display);
  wl_callback_add_listener(callback, &kSyncListener, &synced);
  while (!synced && ReadWithin((int)std::max<int64_t>(0, deadline - CoreNowMs()))) {
  }
  if (!synced) wl_callback_destroy(callback);
  return synced;
}

// Lets go of the connection made and of what was bound on it.
void Disconnect() {
  WlGlobals& g = s.globals;
  for (WlOutput* o : g.outputs) {
    if (o->xdgOutput) zxdg_output_v1_destroy(o->xdgOutput);
    wl_output_destroy(o->output);
    delete o;
  }
  if (g.outputManager) zxdg_output_manager_v1_destroy(g.outputManager);
  if (g.activation) xdg_activation_v1_destroy(g.activation);
  if (g.idleNotifier) ext_idle_notifier_v1_destroy(g.idleNotifier);
  if (g.kdeIdle) org_kde_kwin_idle_destroy(g.kdeIdle);
  if (g.viewporter) wp_viewporter_destroy(g.viewporter);
  if (g.fractionalScale) wp_fractional_scale_manager_v1_destroy(g.fractionalScale);
  if (g.wmBase) xdg_wm_base_destroy(g.wmBase);
  if (g.layerShell) zwlr_layer_shell_v1_destroy(g.layerShell);
  if (g.seat) WlForgetSeat();
  if (g.shm) wl_shm_destroy(g.shm);
  if (g.subcompositor) wl_subcompositor_destroy(g.subcompositor);
  if (g.compositor) wl_compositor_destroy(g.compositor);
  if (s.registry) wl_registry_destroy(s.registry);
  wl_display_disconnect(g.display);
  s.registry = nullptr;
  g = WlGlobals{};
}

// After the events read, what they say as a whole: where the keyboard went
// (a loss and a return in one batch is a loss), and one change of the
// outputs however many of them told of themselves.
void Settle() {
  WlSettleActivation();
  if (s.outputsSaid) {
    s.outputsSaid = false;
    WlFollowScales();
  }
  if (s.outputsChanged) {
    s.outputsChanged = false;
    CoreDisplayChanged();
  }
}

}  // namespace

WlGlobals& Wl() { return s.globals; }

bool WlFractional() {
  return s.globals.viewporter && (s.globals.fractionalScale || s.globals.outputManager);
}

int WlOutputScale120(const WlOutput* o) {
  if (!o) return 120;
  // The mode is the output's pixels before its transform: compared by the
  // longer sides, a turned output scales as it is.
  int modeLonger = std::max(o->modeWidth, o->modeHeight);
  int unitLonger = std::max(o->width, o->height);
  if (WlFractional() && o->logical && modeLonger > 0 && unitLonger > 0)
    return (modeLonger * 120 + unitLonger / 2) / unitLonger;
  return 120 * std::max(1, o->scale);
}

WlOutput* WlOutputAt(int x, int y) {
  if (s.globals.outputs.empty()) return nullptr;
  RECT primary = CorePrimaryMonitor();
  int px = x + primary.left, py = y + primary.top;
  // Where outputs overlap, the one whose corner it is first.
  for (WlOutput* o : s.globals.outputs) {
    RECT r = OutputRect(o);
    if (px == r.left && py == r.top) return o;
  }
  for (WlOutput* o : s.globals.outputs) {
    RECT r = OutputRect(o);
    if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) return o;
  }
  return s.globals.outputs.front();
}

bool WlPartOf(const WlOutput* o, int x, int y, int width, int height, RECT* part) {
  RECT r = OutputRect(o), primary = CorePrimaryMonitor();
  int left = std::max(0, x + (int)primary.left - (int)r.left);
  int top = std::max(0, y + (int)primary.top - (int)r.top);
  int right = std::min((int)(r.right - r.left), x + (int)primary.left - (int)r.left + width);
  int bottom = std::min((int)(r.bottom - r.top), y + (int)primary.top - (int)r.top + height);
  if ((left == 0 && top == 0 && right == r.right - r.left && bottom == r.bottom - r.top) ||
      right <= left || bottom <= top)
    return false;
  int scale120 = WlOutputScale120(o);
  *part = RECT{left * 120 / scale120, top * 120 / scale120, right * 120 / scale120,
               bottom * 120 / scale120};
  return true;
}

bool WaylandBackend::Connect() {
  if (!s.tried) {
    s.tried = true;
    CoreTracing();
    wl_log_set_handler_client(LogToTrace);
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
      const char* name = getenv("WAYLAND_DISPLAY");
      CoreTrace("cannot connect to the Wayland display \"%s\"", name ? name : "");
      return false;
    }
    s.globals.display = display;
    s.registry = wl_display_get_registry(display);
    wl_registry_add_listener(s.registry, &kRegistryListener, nullptr);
    // The globals, then what the outputs and the seat say of themselves;
    // a compositor that does not answer in time is as good as none.
    int64_t deadline = CoreNowMs() + kCoreConnectDeadlineMs;
    if (!RoundtripBy(deadline) || !RoundtripBy(deadline)) {
      if (s.broke)
        CoreTrace("the Wayland display broke the connection before it was set up");
      else
        CoreTrace("the Wayland display did not answer within %d ms", kCoreConnectDeadlineMs);
      Disconnect();
      return false;
    }
    if (!s.globals.compositor || !(s.globals.layerShell || s.globals.wmBase)) {
      CoreTrace("the compositor offers no surfaces to show a saver on");
      Disconnect();
      return false;
    }
    FindMonitors();
    WlWatchActivity();
    s.started = true;
  }
  return s.globals.display != nullptr;
}

void WaylandBackend::ReadEvents() {
  if (!s.globals.display) return;
  WlShowDueBlack();
  // Only what has arrived: the wait sleeps on the connection itself.
  ReadWithin(0);
  Dispatch();
  Settle();
}

void WaylandBackend::RoundTrip() {
  wl_display* display = s.globals.display;
  if (display && wl_display_roundtrip(display) < 0) CoreConnectionLost("Wayland");
}

void WaylandBackend::Flush() {
  wl_display* display = s.globals.display;
  if (display && wl_display_flush(display) < 0 && errno != EAGAIN) CoreConnectionLost("Wayland");
}

bool WaylandBackend::EventsWaiting() {
  wl_display* display = s.globals.display;
  if (!display) return false;
  // Events already read (EGL reads the connection too) must not wait for
  // more to arrive.
  if (wl_display_prepare_read(display) != 0) return true;
  wl_display_cancel_read(display);
  return false;
}

int WaylandBackend::Fd() { return s.globals.display ? wl_display_get_fd(s.globals.display) : -1; }

Backend* TheWaylandBackend() {
  static WaylandBackend s_backend;
  return &s_backend;
}
