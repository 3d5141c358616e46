// The WGL calls of the Win32 subset, over GLX. Every window is created with
// one GL-capable visual, which is the only pixel format it offers; contexts
// are direct, so frames reach the X server the way Mesa's software renderer
// puts images (shared memory where the server offers it).
#include <GL/glx.h>

#include <map>

#include "x11_internal.h"

namespace {
GLXContext s_current = nullptr;
Window s_currentWindow = 0;
}  // namespace

XVisualInfo* X11ChooseGLVisual(Display* dpy, int screen) {
  static std::map<int, XVisualInfo*> chosen;
  auto it = chosen.find(screen);
  if (it != chosen.end()) return it->second;
  XVisualInfo* vi = nullptr;
  int opcode, event, error;
  // Ask first: Xlib complains aloud about a missing extension.
  if (XQueryExtension(dpy, "GLX", &opcode, &event, &error)) {
    int attribs[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
        8,        GLX_DEPTH_SIZE,   24,           None};
    vi = glXChooseVisual(dpy, screen, attribs);
  }
  chosen[screen] = vi;
  return vi;
}

void X11ReleaseGL(Window w) {
  if (s_current && s_currentWindow == w) {
    glXMakeCurrent(X11Display(), None, nullptr);
    s_currentWindow = 0;
  }
}

int WINAPI ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd) {
  X11Window* win = X11FindWindow(X11FromHdc(hdc));
  if (!win || !win->glVisual || !ppfd || !(ppfd->dwFlags & PFD_SUPPORT_OPENGL)) return 0;
  return 1;
}

BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
  X11Window* win = X11FindWindow(X11FromHdc(hdc));
  if (!win || !win->glVisual || format != 1 || win->pixelFormat) return FALSE;
  win->pixelFormat = format;
  return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC hdc) {
  X11Window* win = X11FindWindow(X11FromHdc(hdc));
  if (!win || !win->pixelFormat) return nullptr;
  return (HGLRC)glXCreateContext(X11Display(), &win->visual, nullptr, True);
}

BOOL WINAPI wglDeleteContext(HGLRC hglrc) {
  if (!hglrc) return FALSE;
  if ((GLXContext)hglrc == s_current) {
    glXMakeCurrent(X11Display(), None, nullptr);
    s_current = nullptr;
    s_currentWindow = 0;
  }
  glXDestroyContext(X11Display(), (GLXContext)hglrc);
  return TRUE;
}

BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  Display* dpy = X11Display();
  if (!dpy) return FALSE;
  if (!hglrc) {
    glXMakeCurrent(dpy, None, nullptr);
    s_current = nullptr;
    s_currentWindow = 0;
    return TRUE;
  }
  Window w = X11FromHdc(hdc);
  X11Window* win = X11FindWindow(w);
  if (!win || !win->pixelFormat) return FALSE;
  if (!glXMakeCurrent(dpy, w, (GLXContext)hglrc)) return FALSE;
  s_current = (GLXContext)hglrc;
  s_currentWindow = w;
  return TRUE;
}

BOOL WINAPI SwapBuffers(HDC hdc) {
  Window w = X11FromHdc(hdc);
  X11Window* win = X11FindWindow(w);
  // Only a window that a context draws to has buffers to swap.
  if (!win || !win->pixelFormat || s_currentWindow != w) return FALSE;
  glXSwapBuffers(X11Display(), w);
  return TRUE;
}
