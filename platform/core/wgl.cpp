// The WGL calls. A window that OpenGL can draw to offers one pixel format;
// the context, making it current and the frames are the backend's.
#include <cstdlib>

#include "core.h"

// Returns the index of the format nearest to 8 bits for each of red, green and blue, or -1 when
// none is offered. 5/6/5 is 3 + 2 + 3 = 8 away and 10/10/10 is 6 away, so the latter wins. On a
// tie the earlier one stays, because only a smaller distance replaces it.
int CoreChooseFormat(const std::vector<CoreFormat>& offered, const char* windowSystem) {
  int best = -1, bestDistance = 0;
  for (size_t i = 0; i < offered.size(); ++i) {
    const CoreFormat& f = offered[i];
    int distance = std::abs(f.red - 8) + std::abs(f.green - 8) + std::abs(f.blue - 8);
    if (best < 0 || distance < bestDistance) {
      best = (int)i;
      bestDistance = distance;
    }
  }
  if (best >= 0 && bestDistance > 0)
    CoreTrace("no %s format with 8 bits a colour: drawing in %d/%d/%d bits", windowSystem,
              offered[(size_t)best].red, offered[(size_t)best].green, offered[(size_t)best].blue);
  return best;
}

int WINAPI ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd) {
  CoreWindow* window = CoreFindWindow((HWND)hdc);
  if (!window || !window->glCapable || !ppfd || !(ppfd->dwFlags & PFD_SUPPORT_OPENGL)) {
    CoreFail(ERROR_INVALID_PIXEL_FORMAT,
             "ChoosePixelFormat: no GL pixel format for this device context");
    return 0;
  }
  // Formats are numbered from 1, since 0 means failure; SetPixelFormat accepts no other number.
  return 1;
}

BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
  CoreWindow* window = CoreFindWindow((HWND)hdc);
  // A format can be set only once per window. From then on the nonzero pixelFormat is what lets
  // wglCreateContext, wglMakeCurrent and SwapBuffers go on to the backend.
  if (!window || !window->glCapable || format != 1 || window->pixelFormat) {
    CoreFail(ERROR_INVALID_PIXEL_FORMAT, "SetPixelFormat: format %d refused", format);
    return FALSE;
  }
  window->pixelFormat = format;
  return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC hdc) {
  CoreWindow* window = CoreFindWindow((HWND)hdc);
  HGLRC context = window && window->pixelFormat ? CoreBackend()->CreateContext((HWND)hdc) : nullptr;
  if (!context) CoreFail(ERROR_INVALID_PIXEL_FORMAT, "wglCreateContext: no context");
  return context;
}

BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  if (!CoreBackend()->Connect()) {
    CoreFail(ERROR_INVALID_HANDLE, "wglMakeCurrent: no display");
    return FALSE;
  }
  CoreWindow* window = CoreFindWindow((HWND)hdc);
  // A null context skips these checks, so a program can release its context even when hdc no
  // longer names a window.
  if (hglrc && (!window || !window->pixelFormat || !CoreBackend()->MakeCurrent((HWND)hdc, hglrc))) {
    CoreFail(ERROR_INVALID_HANDLE, "wglMakeCurrent: the context cannot draw to this window");
    return FALSE;
  }
  if (!hglrc) CoreBackend()->MakeCurrent(nullptr, nullptr);
  return TRUE;
}

BOOL WINAPI SwapBuffers(HDC hdc) {
  CoreWindow* window = CoreFindWindow((HWND)hdc);
  // Only a window that a context draws to has buffers to swap.
  if (!window || !window->pixelFormat || !CoreBackend()->SwapBuffers((HWND)hdc)) {
    CoreFail(ERROR_INVALID_HANDLE, "SwapBuffers: no context draws to %p", (void*)hdc);
    return FALSE;
  }
  return TRUE;
}
