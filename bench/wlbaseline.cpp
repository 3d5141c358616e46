// The Wayland benchmark's yardstick: a bare wayland-client + wayland-egl +
// EGL program with one overlay layer surface covering the first output,
// doing the saver's work at the start of each second of the wall clock (the
// same frame as the X11 baseline's), and nothing else. It ends on SIGTERM.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <poll.h>
#include <time.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// The generated C names an argument "namespace".
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1.h"
#undef namespace

#include "frame.h"

namespace {

// Callbacks fill these while main dispatches events on its one thread, so they need no lock; main
// tests them only after the roundtrip or dispatch that sets them.
wl_compositor* s_compositor = nullptr;
zwlr_layer_shell_v1* s_layerShell = nullptr;
wl_output* s_output = nullptr;
int s_width = 0, s_height = 0;
bool s_configured = false;

// Called for each global the registry announces; of several outputs the first is kept, and
// interfaces not matched here are ignored.
void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (strcmp(interface, wl_compositor_interface.name) == 0)
    s_compositor = (wl_compositor*)wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
    s_layerShell =
        (zwlr_layer_shell_v1*)wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1);
  else if (strcmp(interface, wl_output_interface.name) == 0 && !s_output)
    s_output = (wl_output*)wl_registry_bind(registry, name, &wl_output_interface, 1);
}
// Does nothing, but the listener needs an entry: libwayland aborts on an event whose handler is
// null.
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

// The size must be acknowledged before the commit that answers it, which here is the first buffer
// swap. main reads the size once, to create the EGL window.
void OnConfigure(void*, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t w, uint32_t h) {
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  s_width = (int)w;
  s_height = (int)h;
  s_configured = true;
}
void OnClosed(void*, zwlr_layer_surface_v1*) { exit(0); }
const zwlr_layer_surface_v1_listener kLayer = {OnConfigure, OnClosed};

// Exactly 8 bits a channel, as the saver asks.
EGLConfig EightBitConfig(EGLDisplay display) {
  const EGLint attribs[] = {EGL_SURFACE_TYPE,
                            EGL_WINDOW_BIT,
                            EGL_RENDERABLE_TYPE,
                            EGL_OPENGL_BIT,
                            EGL_RED_SIZE,
                            8,
                            EGL_GREEN_SIZE,
                            8,
                            EGL_BLUE_SIZE,
                            8,
                            EGL_DEPTH_SIZE,
                            24,
                            EGL_NONE};
  EGLint count = 0;
  // With no array given, this call returns only the number of matches, which sizes the vector for
  // the second.
  eglChooseConfig(display, attribs, nullptr, 0, &count);
  std::vector<EGLConfig> configs((size_t)count);
  eglChooseConfig(display, attribs, configs.data(), count, &count);
  // EGL treats the sizes asked for as minimums and sorts deeper colours first, so a 10-bit config
  // can lead the list; hence the exact test.
  for (EGLConfig c : configs) {
    EGLint r = 0, g = 0, b = 0;
    eglGetConfigAttrib(display, c, EGL_RED_SIZE, &r);
    eglGetConfigAttrib(display, c, EGL_GREEN_SIZE, &g);
    eglGetConfigAttrib(display, c, EGL_BLUE_SIZE, &b);
    if (r == 8 && g == 8 && b == 8) return c;
  }
  return count > 0 ? configs[0] : nullptr;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  // Waits until the compositor has answered, so its globals are bound before the test below. An
  // output may be missing: the compositor then picks one.
  wl_display_roundtrip(display);
  if (!s_compositor || !s_layerShell) return 1;
  wl_surface* surface = wl_compositor_create_surface(s_compositor);
  zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
      s_layerShell, surface, s_output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "baseline");
  zwlr_layer_surface_v1_add_listener(layer, &kLayer, nullptr);
  // Anchored to all four edges with no size set, the surface gets its width and height from the
  // compositor's configure.
  zwlr_layer_surface_v1_set_anchor(
      layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // -1 stretches the surface over the space that panels reserve.
  zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
  // A commit without a buffer asks for the first configure; attaching a buffer before that is a
  // protocol error.
  wl_surface_commit(surface);
  while (!s_configured)
    if (wl_display_dispatch(display) < 0) return 1;

  EGLDisplay egl = eglGetDisplay((EGLNativeDisplayType)display);
  // EGL's default API is OpenGL ES, so desktop GL must be bound before the context is created.
  if (!eglInitialize(egl, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) return 1;
  EGLConfig config = EightBitConfig(egl);
  EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, nullptr);
  wl_egl_window* window = wl_egl_window_create(surface, s_width, s_height);
  EGLSurface eglSurface = eglCreateWindowSurface(egl, config, (EGLNativeWindowType)window, nullptr);
  if (!eglMakeCurrent(egl, eglSurface, eglSurface, context)) return 1;
  // With interval 0 a swap does not wait for the compositor's refresh; the loop below sets the
  // pace.
  eglSwapInterval(egl, 0);
  gluPerspective(45.0, (double)s_width / s_height, 1.0, 1000.0);
  glViewport(0, 0, s_width, s_height);

  // Due at once, so the first frame does not wait for a second to start; drawn 300 ms into one,
  // the next comes about 700 ms later.
  long long next = NowMs();
  for (;;) {
    long long now = NowMs();
    if (now >= next) {
      DrawBaselineFrame();
      eglSwapBuffers(egl, eglSurface);
      next = NextSecondMs();
      continue;
    }
    // The swap may already have read events into the queue, where poll would not see them.
    wl_display_dispatch_pending(display);
    wl_display_flush(display);
    struct pollfd pfd = {wl_display_get_fd(display), POLLIN, 0};
    // A timeout returns 0 and leads to the next frame; a failed dispatch, as when the compositor
    // is gone, ends the program.
    if (poll(&pfd, 1, (int)(next - now)) > 0 && wl_display_dispatch(display) < 0) return 1;
  }
}
