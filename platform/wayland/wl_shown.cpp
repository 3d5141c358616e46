// What a window's surface shows, decided here alone: nothing until its
// role's first configure; then black, where OpenGL is not to cover it (a
// window with the black brush, one OpenGL cannot draw to) at once, or where
// its paint brought no frame, at the next read; the frames OpenGL presents
// from the first on. The rest of the backend tells this file what happened
// (a size configured, a frame presented, no frames to come, the surface
// moved or gone).
#include <sys/mman.h>
#include <unistd.h>

#include "wl_internal.h"

namespace {

// Shows the window black at the size, one buffer a size: the compositor
// reads each new one whole.
void ShowBlack(HWND hWnd, WlWindow* win, int width, int height) {
  WlSurface* surf = win->surf.get();
  if (!surf->black || surf->blackWidth != width || surf->blackHeight != height) {
    if (surf->black) wl_buffer_destroy(surf->black);
    surf->black = WlZeroBuffer(width, height, WL_SHM_FORMAT_XRGB8888);
    surf->blackWidth = width;
    surf->blackHeight = height;
    wl_surface_attach(WlShown(win), surf->black, 0, 0);
    wl_surface_damage_buffer(WlShown(win), 0, 0, width, height);
  }
  wl_surface_commit(WlShown(win));
  surf->blackDue = false;
  WlAskKeyboard(hWnd, win);
}

void ForgetBlack(WlWindow* win) {
  WlSurface* surf = win->surf.get();
  if (surf->black) wl_buffer_destroy(surf->black);
  surf->black = nullptr;
  surf->blackDue = false;
}

}  // namespace

wl_buffer* WlZeroBuffer(int width, int height, uint32_t format) {
  if (!Wl().shm) return nullptr;
  size_t stride = (size_t)width * 4, size = stride * (size_t)height;
  int fd = memfd_create("vesmor-black", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  wl_buffer* buffer = nullptr;
  if (ftruncate(fd, (off_t)size) == 0) {
    wl_shm_pool* pool = wl_shm_create_pool(Wl().shm, fd, (int32_t)size);
    buffer = wl_shm_pool_create_buffer(pool, 0, width, height, (int32_t)stride, format);
    wl_shm_pool_destroy(pool);
  }
  close(fd);
  return buffer;
}

void WlShownMade(WlWindow* win, const WNDCLASSA& cls) {
  // As an X window's background: where OpenGL will cover every pixel (no
  // class brush), the compositor reads no buffer before the first frame,
  // unless the window was painted without one.
  win->blackUntilDrawn = !win->glCapable || cls.hbrBackground;
}

void WlShownSized(HWND hWnd, WlWindow* win, int width, int height) {
  if (win->surf->eglWindow)
    wl_egl_window_resize(win->surf->eglWindow, width, height, 0, 0);
  else if (win->blackUntilDrawn)
    ShowBlack(hWnd, win, width, height);
  else
    win->surf->blackDue = true;
}

void WlShowDueBlack() {
  for (HWND hWnd : CoreWindows()) {
    WlWindow* win = WlFindWindow(hWnd);
    if (win->surf->blackDue && win->surf->configured && !win->invalid)
      ShowBlack(hWnd, win, win->width, win->height);
  }
}

void WlShownNoFrames(HWND hWnd) {
  WlWindow* win = WlFindWindow(hWnd);
  if (win->blackUntilDrawn) return;
  win->blackUntilDrawn = true;
  if (win->surf->configured) ShowBlack(hWnd, win, win->width, win->height);
}

void WlShownFrame(HWND hWnd, WlWindow* win) {
  // The frame took the place of the black buffer shown until now.
  ForgetBlack(win);
  WlAskKeyboard(hWnd, win);
}

void WlShownOff(WlWindow* win) {
  // Black is attached anew to a new surface at its configure.
  ForgetBlack(win);
}
