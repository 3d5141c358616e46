// The recording backend with OpenGL that draws offscreen (Mesa's
// surfaceless EGL platform, a pbuffer of each window's size): the
// application's windows draw as on a display with no window system behind
// them, and a test reads back the last frame a window showed.
#ifndef VESMOR_OFFSCREEN_BACKEND_H
#define VESMOR_OFFSCREEN_BACKEND_H

#include <EGL/egl.h>

#include <map>
#include <vector>

#include "image.h"
#include "recording_backend.h"

class OffscreenBackend : public InstalledRecordingBackend {
 public:
  // One monitor of the size; throws where EGL cannot draw offscreen.
  OffscreenBackend(int width, int height);
  ~OffscreenBackend() override;

  // A window shown is exposed, as a window system maps it.
  void Show(HWND hWnd, bool activate) override;
  HGLRC CreateContext(HWND hWnd) override;
  bool MakeCurrent(HWND hWnd, HGLRC context) override;
  bool SwapBuffers(HWND hWnd) override;
  void DropWindow(HWND hWnd) override;

  // The frame the window showed last (empty before its first), how many
  // it showed, and the wall clock's time (ms) when the last was swapped.
  harness::Image Frame(HWND hWnd) const;
  int Frames(HWND hWnd) const;
  int64_t SwappedAtMs(HWND hWnd) const;

 private:
  struct Buffer {
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0, height = 0;
  };
  // The window's pbuffer, made anew where the window's size changed.
  bool Bind(HWND hWnd, EGLContext context);

  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLConfig m_config = nullptr;
  std::vector<EGLContext> m_contexts;
  std::map<HWND, Buffer> m_buffers;
  std::map<HWND, harness::Image> m_frames;
  std::map<HWND, int> m_frameCount;
  std::map<HWND, int64_t> m_swappedAtMs;
  HWND m_current = nullptr;
};

#endif
