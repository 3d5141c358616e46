// The WGL calls of the Win32 subset, over GLX. Every window is created with
// one GL-capable visual, which is the only pixel format it offers; contexts
// are direct, so frames reach the X server the way Mesa's software renderer
// puts images (shared memory where the server offers it).
#include <GL/glx.h>
#include <signal.h>

#include <map>

#include "x11_internal.h"

namespace {

struct GLState {
  std::map<int, XVisualInfo> visuals;  // by screen; visual == null: none
  GLXContext current = nullptr;
  Window currentWindow = 0;
};
GLState s;

// Mesa's GLX set-up makes its own round trips, bypassing Xlib's check of the
// connection, and uses a reply that a dead server never sent (Mesa 22.3:
// glXChooseVisual, while it initialises the display). A crash in such a call
// with the connection hung up is that lost connection, and ends the program
// as one; any other crash stays a crash.
void OnCrashInGLX(int signal) {
  if (X11ConnectionHungUp()) X11ConnectionLost();
  ::signal(signal, SIG_DFL);  // returns to the fault, which now ends the program
}

// Calls into GLX with a connection that was alive just before, and the
// crash above taken for what it is.
class GLXCall {
 public:
  GLXCall() {
    if (X11ConnectionHungUp()) X11ConnectionLost();
    struct sigaction sa = {};
    sa.sa_handler = OnCrashInGLX;
    sigaction(SIGSEGV, &sa, &m_segv);
    sigaction(SIGBUS, &sa, &m_bus);
  }
  ~GLXCall() {
    sigaction(SIGSEGV, &m_segv, nullptr);
    sigaction(SIGBUS, &m_bus, nullptr);
  }
  GLXCall(const GLXCall&) = delete;
  GLXCall& operator=(const GLXCall&) = delete;

 private:
  struct sigaction m_segv, m_bus;
};

}  // namespace

bool X11ChooseGLVisual(Display* dpy, int screen, XVisualInfo* out) {
  auto it = s.visuals.find(screen);
  if (it == s.visuals.end()) {
    XVisualInfo chosen = {};
    int opcode, event, error;
    // Ask first: Xlib complains aloud about a missing extension.
    if (XQueryExtension(dpy, "GLX", &opcode, &event, &error)) {
      int attribs[] = {
          GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
          8,        GLX_DEPTH_SIZE,   24,           None};
      XVisualInfo* vi;
      {
        GLXCall call;
        vi = glXChooseVisual(dpy, screen, attribs);
      }
      if (vi) {
        chosen = *vi;
        XFree(vi);
      } else {
        CoreTrace("no GLX visual with 8 bits a colour and a depth buffer: nothing will be drawn");
      }
    } else {
      CoreTrace("the X server has no GLX: nothing will be drawn");
    }
    it = s.visuals.emplace(screen, chosen).first;
  }
  if (!it->second.visual) return false;
  *out = it->second;
  return true;
}

void X11ReleaseGL(Window w) {
  if (s.current && s.currentWindow == w) {
    glXMakeCurrent(X11Display(), None, nullptr);
    s.currentWindow = 0;
  }
}

int WINAPI ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd) {
  X11Window* win = X11FindWindow(X11FromHdc(hdc));
  if (!win || !win->glVisual || !ppfd || !(ppfd->dwFlags & PFD_SUPPORT_OPENGL)) {
    CoreFail(ERROR_INVALID_PIXEL_FORMAT,
             "ChoosePixelFormat: no GL pixel format for this device context");
    return 0;
  }
  return 1;
}

BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
  X11Window* win = X11FindWindow(X11FromHdc(hdc));
  if (!win || !win->glVisual || format != 1 || win->pixelFormat) {
    CoreFail(ERROR_INVALID_PIXEL_FORMAT, "SetPixelFormat: format %d refused", format);
    return FALSE;
  }
  win->pixelFormat = format;
  return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC hdc) {
  X11Window* win = X11FindWindow(X11FromHdc(hdc));
  GLXContext context = nullptr;
  if (win && win->pixelFormat) {
    GLXCall call;
    context = glXCreateContext(X11Display(), &win->visual, nullptr, True);
  }
  if (!context) CoreFail(ERROR_INVALID_PIXEL_FORMAT, "wglCreateContext: no context");
  return (HGLRC)context;
}

BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  Display* dpy = X11Display();
  if (!dpy) {
    CoreFail(ERROR_INVALID_HANDLE, "wglMakeCurrent: no display");
    return FALSE;
  }
  if (!hglrc) {
    glXMakeCurrent(dpy, None, nullptr);
    s.current = nullptr;
    s.currentWindow = 0;
    return TRUE;
  }
  Window w = X11FromHdc(hdc);
  X11Window* win = X11FindWindow(w);
  bool made = false;
  if (win && win->pixelFormat) {
    GLXCall call;
    made = glXMakeCurrent(dpy, w, (GLXContext)hglrc);
  }
  if (!made) {
    CoreFail(ERROR_INVALID_HANDLE, "wglMakeCurrent: the context cannot draw to this window");
    return FALSE;
  }
  s.current = (GLXContext)hglrc;
  s.currentWindow = w;
  return TRUE;
}

BOOL WINAPI SwapBuffers(HDC hdc) {
  Window w = X11FromHdc(hdc);
  X11Window* win = X11FindWindow(w);
  // Only a window that a context draws to has buffers to swap.
  if (!win || !win->pixelFormat || s.currentWindow != w) {
    CoreFail(ERROR_INVALID_HANDLE, "SwapBuffers: no context draws to 0x%lx", w);
    return FALSE;
  }
  glXSwapBuffers(X11Display(), w);
  return TRUE;
}
