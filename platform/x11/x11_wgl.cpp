// The WGL calls of the Win32 subset, over GLX. Every window is created with
// one GL-capable visual, which is the only pixel format it offers; contexts
// are direct, so frames reach the X server the way Mesa's software renderer
// puts images (shared memory where the server offers it).
#include <GL/glx.h>
#include <signal.h>

#include <map>
#include <vector>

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
  if (X11ConnectionHungUp()) CoreConnectionLost("X");
  ::signal(signal, SIG_DFL);  // returns to the fault, which now ends the program
}

// Calls into GLX with a connection that was alive just before, and the
// crash above taken for what it is.
class GLXCall {
 public:
  GLXCall() {
    if (X11ConnectionHungUp()) CoreConnectionLost("X");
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
      // What GLX prefers with 8 bits a colour, then with any: the core
      // chooses between them as ChoosePixelFormat would.
      int asked[] = {
          GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
          8,        GLX_DEPTH_SIZE,   24,           None};
      int any[] = {GLX_RGBA,
                   GLX_DOUBLEBUFFER,
                   GLX_RED_SIZE,
                   1,
                   GLX_GREEN_SIZE,
                   1,
                   GLX_BLUE_SIZE,
                   1,
                   GLX_DEPTH_SIZE,
                   1,
                   None};
      std::vector<XVisualInfo> offered;
      std::vector<CoreFormat> formats;
      for (int* attribs : {asked, any}) {
        GLXCall call;
        if (XVisualInfo* vi = glXChooseVisual(dpy, screen, attribs)) {
          CoreFormat f = {};
          glXGetConfig(dpy, vi, GLX_RED_SIZE, &f.red);
          glXGetConfig(dpy, vi, GLX_GREEN_SIZE, &f.green);
          glXGetConfig(dpy, vi, GLX_BLUE_SIZE, &f.blue);
          offered.push_back(*vi);
          formats.push_back(f);
          XFree(vi);
        }
      }
      int i = CoreChooseFormat(formats, "GLX");
      if (i >= 0)
        chosen = offered[(size_t)i];
      else
        CoreTrace("no double-buffered GLX visual with a depth buffer: nothing will be drawn");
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

HGLRC X11Backend::CreateContext(HWND hWnd) {
  GLXCall call;
  return (HGLRC)glXCreateContext(X11Display(), &X11FindWindow(X11FromHwnd(hWnd))->visual, nullptr,
                                 True);
}

bool X11Backend::MakeCurrent(HWND hWnd, HGLRC context) {
  Display* dpy = X11Display();
  Window w = X11FromHwnd(hWnd);
  if (!context) {
    glXMakeCurrent(dpy, None, nullptr);
    w = 0;
  } else {
    GLXCall call;
    if (!glXMakeCurrent(dpy, w, (GLXContext)context)) return false;
  }
  s.current = (GLXContext)context;
  s.currentWindow = w;
  return true;
}

bool X11Backend::SwapBuffers(HWND hWnd) {
  Window w = X11FromHwnd(hWnd);
  if (s.currentWindow != w) return false;
  glXSwapBuffers(X11Display(), w);
  return true;
}
