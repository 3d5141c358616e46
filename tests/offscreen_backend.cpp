/*
 * Gives each window an EGL pbuffer to draw into and copies the pixels out at every swap, so tests
 * can look at frames with no window system. MakeCurrent goes through Bind, which fits the pbuffer
 * to the window's size before making it current. SwapBuffers then reads that pbuffer back into
 * m_frames and stamps the time and count that the accessors return. Contexts belong to the backend
 * until its destructor; pbuffers go with their windows in DropWindow.
 */
#include "offscreen_backend.h"

#include "clocks.h"

#include <EGL/eglext.h>
#include <GL/gl.h>

#include <stdlib.h>

#include <stdexcept>

OffscreenBackend::OffscreenBackend(int width, int height) {
  // Mesa would leave its shader cache in the home folder.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  auto getPlatformDisplay =
      (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  // Without the extension's entry point m_display stays EGL_NO_DISPLAY, and the next test throws.
  if (getPlatformDisplay)
    m_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr))
    throw std::runtime_error("no surfaceless EGL display (install libegl-mesa0)");
  const EGLint attributes[] = {EGL_SURFACE_TYPE,
                               EGL_PBUFFER_BIT,
                               EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT,
                               EGL_RED_SIZE,
                               8,
                               EGL_GREEN_SIZE,
                               8,
                               EGL_BLUE_SIZE,
                               8,
                               EGL_DEPTH_SIZE,
                               16,
                               EGL_NONE};
  EGLint found = 0;
  // eglChooseConfig also succeeds when nothing matches, so the count has to be tested as well.
  if (!eglBindAPI(EGL_OPENGL_API) ||
      !eglChooseConfig(m_display, attributes, &m_config, 1, &found) || found != 1) {
    // The destructor does not run when the constructor throws, so the display is ended here.
    eglTerminate(m_display);
    throw std::runtime_error("no EGL pbuffer configuration with desktop OpenGL");
  }
  CoreSetMonitors({RECT{0, 0, width, height}}, 0);
}

OffscreenBackend::~OffscreenBackend() {
  // The windows end while this backend still is one.
  CoreResetState();
  // A context that is still current would only be marked for deletion, so it is released first.
  eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  for (EGLContext context : m_contexts) eglDestroyContext(m_display, context);
  // The display stays, as in the program: terminated, it would unload the
  // driver, whose own leaks the sanitizers could then not tell as its.
}

void OffscreenBackend::Show(HWND hWnd, bool activate) {
  RecordingBackend::Show(hWnd, activate);
  CoreInvalidate(CoreFindWindow(hWnd));
}

// One configuration serves all windows, so the handle is not needed and a context can be bound to
// any window's pbuffer.
HGLRC OffscreenBackend::CreateContext(HWND) {
  EGLContext context = eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) return nullptr;
  m_contexts.push_back(context);
  return (HGLRC)context;
}

bool OffscreenBackend::Bind(HWND hWnd, EGLContext context) {
  CoreWindow* window = CoreFindWindow(hWnd);
  Buffer& buffer = m_buffers[hWnd];
  // A new entry is 0 x 0, so the first bind of a 100 x 100 window makes its pbuffer and the next
  // one reuses it.
  if (buffer.width != window->width || buffer.height != window->height) {
    if (buffer.surface != EGL_NO_SURFACE) {
      // EGL puts off destroying a surface while it is current.
      eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroySurface(m_display, buffer.surface);
    }
    const EGLint size[] = {EGL_WIDTH, window->width, EGL_HEIGHT, window->height, EGL_NONE};
    buffer.surface = eglCreatePbufferSurface(m_display, m_config, size);
    buffer.width = window->width;
    buffer.height = window->height;
  }
  return buffer.surface != EGL_NO_SURFACE &&
         eglMakeCurrent(m_display, buffer.surface, buffer.surface, context);
}

bool OffscreenBackend::MakeCurrent(HWND hWnd, HGLRC context) {
  if (!context) {
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    m_current = nullptr;
    return true;
  }
  if (!Bind(hWnd, (EGLContext)context)) return false;
  m_current = hWnd;
  return true;
}

bool OffscreenBackend::SwapBuffers(HWND hWnd) {
  // glReadPixels reads the current surface, so another window's swap would record the wrong
  // picture.
  if (hWnd != m_current) return false;
  // Taken before the readback, so that the time spent copying is not counted.
  m_swappedAtMs[hWnd] = harness::WallMs();
  // What the frame shows, read before a window's new size replaces it.
  const Buffer& buffer = m_buffers[hWnd];
  harness::Image frame;
  frame.width = buffer.width;
  frame.height = buffer.height;
  std::vector<unsigned char> rgba((size_t)frame.width * frame.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // OpenGL's rows start at the bottom.
  for (int y = frame.height - 1; y >= 0; --y)
    for (int x = 0; x < frame.width; ++x) {
      const unsigned char* p = &rgba[((size_t)y * frame.width + x) * 4];
      // Packed as 0xRRGGBB without alpha: bytes 255, 128, 0 become 0xFF8000.
      frame.pixels.push_back((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]);
    }
  m_frames[hWnd] = std::move(frame);
  ++m_frameCount[hWnd];
  // The application may not call MakeCurrent again after a resize, so the next frame gets its new
  // pbuffer here, under the same context.
  if (CoreFindWindow(hWnd)->width != buffer.width || CoreFindWindow(hWnd)->height != buffer.height)
    Bind(hWnd, eglGetCurrentContext());
  return true;
}

void OffscreenBackend::DropWindow(HWND hWnd) {
  RecordingBackend::DropWindow(hWnd);
  // Done while the surface still exists; the recorded frame, count and time are kept, so a test
  // can read them after the window is gone.
  if (m_current == hWnd) MakeCurrent(nullptr, nullptr);
  auto it = m_buffers.find(hWnd);
  if (it == m_buffers.end()) return;
  if (it->second.surface != EGL_NO_SURFACE) eglDestroySurface(m_display, it->second.surface);
  m_buffers.erase(it);
}

harness::Image OffscreenBackend::Frame(HWND hWnd) const {
  auto it = m_frames.find(hWnd);
  return it == m_frames.end() ? harness::Image{} : it->second;
}

int64_t OffscreenBackend::SwappedAtMs(HWND hWnd) const {
  auto it = m_swappedAtMs.find(hWnd);
  return it == m_swappedAtMs.end() ? 0 : it->second;
}

int OffscreenBackend::Frames(HWND hWnd) const {
  auto it = m_frameCount.find(hWnd);
  return it == m_frameCount.end() ? 0 : it->second;
}
