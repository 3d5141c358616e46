// The WGL calls over EGL with desktop OpenGL, so that the drawing stays the
// OpenGL 1.1 it is. Without a GPU, Mesa's software renderer draws into
// shared memory. Where no desktop OpenGL context can be had, windows offer
// no pixel format, as a Windows driver without OpenGL would: the saver then
// shows black and still closes on input.
#include "wl_internal.h"
// After egl.h, which it builds on.
#include <EGL/eglext.h>

#include <vector>

namespace {

struct GLState {
  bool tried = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  HWND current = nullptr;  // the window the context draws to, as WGL has it
  EGLContext context = EGL_NO_CONTEXT;
};
GLState s;

// The EGL surface over the window's wl_surface, made on first use.
bool Surface(WlWindow* win) {
  if (win->eglSurface != EGL_NO_SURFACE) return true;
  win->eglWindow = wl_egl_window_create(win->surface, win->width, win->height);
  if (!win->eglWindow) return false;
  win->eglSurface =
      eglCreateWindowSurface(s.display, s.config, (EGLNativeWindowType)win->eglWindow, nullptr);
  if (win->eglSurface != EGL_NO_SURFACE) return true;
  CoreTrace("eglCreateWindowSurface failed: 0x%x", eglGetError());
  wl_egl_window_destroy(win->eglWindow);
  win->eglWindow = nullptr;
  return false;
}

bool Bind(WlWindow* win) {
  if (!Surface(win) || !eglMakeCurrent(s.display, win->eglSurface, win->eglSurface, s.context))
    return false;
  // A frame is shown at once: the compositor may never ask for frames of a
  // surface nobody sees, and the clock must not wait for it.
  eglSwapInterval(s.display, 0);
  return true;
}

// Of the configs that meet the minimums (deepest colour first), the first
// with exactly 8 bits a channel, as Windows' 24-bit pixel format has: a
// 10-bit surface costs the compositor far more to show, and some cannot
// read it back. Else the first.
EGLConfig EightBitConfig(const EGLint* attribs, EGLint count) {
  std::vector<EGLConfig> configs((size_t)count);
  eglChooseConfig(s.display, attribs, configs.data(), count, &count);
  for (EGLint i = 0; i < count; ++i) {
    EGLint red = 0, green = 0, blue = 0;
    eglGetConfigAttrib(s.display, configs[(size_t)i], EGL_RED_SIZE, &red);
    eglGetConfigAttrib(s.display, configs[(size_t)i], EGL_GREEN_SIZE, &green);
    eglGetConfigAttrib(s.display, configs[(size_t)i], EGL_BLUE_SIZE, &blue);
    if (red == 8 && green == 8 && blue == 8) return configs[(size_t)i];
  }
  CoreTrace("no EGL config with exactly 8 bits a colour: drawing in the first offered");
  return configs[0];
}

}  // namespace

bool WlHasGL() {
  if (!s.tried) {
    s.tried = true;
    s.display = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, Wl().display, nullptr);
    EGLint count = 0;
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
    if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, nullptr, nullptr)) {
      CoreTrace("no EGL on this Wayland display: nothing will be drawn");
      s.display = EGL_NO_DISPLAY;
    } else if (!eglBindAPI(EGL_OPENGL_API) ||
               !eglChooseConfig(s.display, attribs, nullptr, 0, &count) || count < 1) {
      CoreTrace("no desktop OpenGL with 8 bits a colour and a depth buffer: nothing will be drawn");
      eglTerminate(s.display);
      s.display = EGL_NO_DISPLAY;
    } else {
      s.config = EightBitConfig(attribs, count);
    }
  }
  return s.display != EGL_NO_DISPLAY;
}

void WlDropGL(WlWindow* win) {
  if (win->eglSurface == EGL_NO_SURFACE) return;
  // The context lets go of the surface; WGL's idea of where it draws stays.
  bool current = eglGetCurrentSurface(EGL_DRAW) == win->eglSurface;
  if (current) eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroySurface(s.display, win->eglSurface);
  wl_egl_window_destroy(win->eglWindow);
  // Made current again without a surface, the context frees the destroyed
  // one's colour and depth buffers, which it would otherwise keep.
  if (current && s.context != EGL_NO_CONTEXT)
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context);
  win->eglSurface = EGL_NO_SURFACE;
  win->eglWindow = nullptr;
}

void WlRebindGL(HWND hWnd) {
  if (s.current == hWnd && s.context != EGL_NO_CONTEXT) Bind(WlFindWindow(hWnd));
}

void WlForgetGL(HWND hWnd) {
  if (s.current == hWnd) s.current = nullptr;
}

namespace {

// OpenGL will not draw to a window it was to cover: black covers it.
void CoverBlack(HWND hWnd) {
  WlWindow* win = WlFindWindow(hWnd);
  if (!win->blackUntilDrawn) {
    win->blackUntilDrawn = true;
    if (win->configured) WlShowBlack(hWnd, win, win->width, win->height);
  }
}

}  // namespace

HGLRC WaylandBackend::CreateContext(HWND hWnd) {
  EGLContext context = eglCreateContext(s.display, s.config, EGL_NO_CONTEXT, nullptr);
  if (context != EGL_NO_CONTEXT) return (HGLRC)context;
  CoreTrace("eglCreateContext failed: 0x%x", eglGetError());
  CoverBlack(hWnd);
  return nullptr;
}

bool WaylandBackend::MakeCurrent(HWND hWnd, HGLRC context) {
  if (!context) {
    if (s.display != EGL_NO_DISPLAY)
      eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    s.current = nullptr;
    s.context = EGL_NO_CONTEXT;
    return true;
  }
  EGLContext before = s.context;
  s.context = (EGLContext)context;
  if (!Bind(WlFindWindow(hWnd))) {
    s.context = before;
    CoverBlack(hWnd);
    return false;
  }
  s.current = hWnd;
  return true;
}

bool WaylandBackend::SwapBuffers(HWND hWnd) {
  WlWindow* win = WlFindWindow(hWnd);
  if (s.current != hWnd || win->eglSurface == EGL_NO_SURFACE) return false;
  // No buffer before the role's first configure is acked (a protocol
  // error): the configure repaints the window, and the frame comes then.
  if (!win->configured) return true;
  if (!eglSwapBuffers(s.display, win->eglSurface)) return false;
  // The frame took the place of the black buffer shown until now.
  win->blackDue = false;
  if (win->black) {
    wl_buffer_destroy(win->black);
    win->black = nullptr;
  }
  WlAskKeyboard(hWnd, win);
  return true;
}
