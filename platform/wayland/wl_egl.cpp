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

// The EGL surface over the wl_surface showing the window, made on first
// use.
bool Surface(WlWindow* win) {
  WlSurface* surf = win->surf.get();
  if (surf->eglSurface != EGL_NO_SURFACE) return true;
  surf->eglWindow = wl_egl_window_create(WlShown(win), win->width, win->height);
  if (!surf->eglWindow) return false;
  surf->eglSurface =
      eglCreateWindowSurface(s.display, s.config, (EGLNativeWindowType)surf->eglWindow, nullptr);
  if (surf->eglSurface != EGL_NO_SURFACE) return true;
  CoreTrace("eglCreateWindowSurface failed: 0x%x", eglGetError());
  wl_egl_window_destroy(surf->eglWindow);
  surf->eglWindow = nullptr;
  return false;
}

bool Bind(WlWindow* win) {
  if (!Surface(win) ||
      !eglMakeCurrent(s.display, win->surf->eglSurface, win->surf->eglSurface, s.context))
    return false;
  // A frame is shown at once: the compositor may never ask for frames of a
  // surface nobody sees, and the clock must not wait for it.
  eglSwapInterval(s.display, 0);
  return true;
}

// The configs EGL offers for desktop OpenGL windows with a depth buffer, in
// its order (deepest colour first): the core chooses as ChoosePixelFormat
// would. A 10-bit surface, which EGL lists first, costs the compositor far
// more to show, and some cannot read it back.
EGLConfig ChooseConfig() {
  const EGLint attribs[] = {EGL_SURFACE_TYPE,
                            EGL_WINDOW_BIT,
                            EGL_RENDERABLE_TYPE,
                            EGL_OPENGL_BIT,
                            EGL_RED_SIZE,
                            1,
                            EGL_GREEN_SIZE,
                            1,
                            EGL_BLUE_SIZE,
                            1,
                            EGL_DEPTH_SIZE,
                            24,
                            EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(s.display, attribs, nullptr, 0, &count) || count < 1) return nullptr;
  std::vector<EGLConfig> configs((size_t)count);
  eglChooseConfig(s.display, attribs, configs.data(), count, &count);
  std::vector<CoreFormat> formats;
  for (EGLint i = 0; i < count; ++i) {
    CoreFormat f = {};
    eglGetConfigAttrib(s.display, configs[(size_t)i], EGL_RED_SIZE, &f.red);
    eglGetConfigAttrib(s.display, configs[(size_t)i], EGL_GREEN_SIZE, &f.green);
    eglGetConfigAttrib(s.display, configs[(size_t)i], EGL_BLUE_SIZE, &f.blue);
    formats.push_back(f);
  }
  int i = CoreChooseFormat(formats, "EGL");
  return i >= 0 ? configs[(size_t)i] : nullptr;
}

}  // namespace

bool WlHasGL() {
  if (!s.tried) {
    s.tried = true;
    s.display = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, Wl().display, nullptr);
    if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, nullptr, nullptr)) {
      CoreTrace("no EGL on this Wayland display: nothing will be drawn");
      s.display = EGL_NO_DISPLAY;
    } else if (!eglBindAPI(EGL_OPENGL_API) || !(s.config = ChooseConfig())) {
      CoreTrace("no desktop OpenGL with a depth buffer: nothing will be drawn");
      eglTerminate(s.display);
      s.display = EGL_NO_DISPLAY;
    }
  }
  return s.display != EGL_NO_DISPLAY;
}

void WlDropGL(WlSurface* surf) {
  if (surf->eglSurface == EGL_NO_SURFACE) return;
  // The context lets go of the surface; WGL's idea of where it draws stays.
  bool current = eglGetCurrentSurface(EGL_DRAW) == surf->eglSurface;
  if (current) eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroySurface(s.display, surf->eglSurface);
  wl_egl_window_destroy(surf->eglWindow);
  // Made current again without a surface, the context frees the destroyed
  // one's colour and depth buffers, which it would otherwise keep.
  if (current && s.context != EGL_NO_CONTEXT)
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context);
  surf->eglSurface = EGL_NO_SURFACE;
  surf->eglWindow = nullptr;
}

void WlRebindGL(HWND hWnd) {
  if (s.current == hWnd && s.context != EGL_NO_CONTEXT) Bind(WlFindWindow(hWnd));
}

void WlForgetGL(HWND hWnd) {
  if (s.current == hWnd) s.current = nullptr;
}

HGLRC WaylandBackend::CreateContext(HWND hWnd) {
  EGLContext context = eglCreateContext(s.display, s.config, EGL_NO_CONTEXT, nullptr);
  if (context != EGL_NO_CONTEXT) return (HGLRC)context;
  CoreTrace("eglCreateContext failed: 0x%x", eglGetError());
  WlShownNoFrames(hWnd);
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
    WlShownNoFrames(hWnd);
    return false;
  }
  s.current = hWnd;
  return true;
}

bool WaylandBackend::SwapBuffers(HWND hWnd) {
  WlWindow* win = WlFindWindow(hWnd);
  WlSurface* surf = win->surf.get();
  if (s.current != hWnd || surf->eglSurface == EGL_NO_SURFACE) return false;
  // No buffer before the role's first configure is acked (a protocol
  // error): the configure repaints the window, and the frame comes then.
  if (!surf->configured) return true;
  if (!eglSwapBuffers(s.display, surf->eglSurface)) return false;
  WlShownFrame(hWnd, win);
  return true;
}
