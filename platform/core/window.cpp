// Window classes, the window table, default processing: the parts of
// windows that need no window system.
#include <map>
#include <memory>
#include <string>

#include "core.h"

namespace {

std::map<std::string, WNDCLASSA> s_classes;
std::map<HWND, std::unique_ptr<CoreWindow>> s_windows;

}  // namespace

void CoreAddWindow(HWND hWnd, CoreWindow* window) { s_windows[hWnd].reset(window); }

CoreWindow* CoreFindWindow(HWND hWnd) {
  auto it = s_windows.find(hWnd);
  return it == s_windows.end() ? nullptr : it->second.get();
}

void CoreRemoveWindow(HWND hWnd) {
  CoreForgetWindow(hWnd);
  s_windows.erase(hWnd);
}

std::vector<HWND> CoreWindows() {
  std::vector<HWND> handles;
  for (auto& [hWnd, window] : s_windows) handles.push_back(hWnd);
  return handles;
}

LRESULT CoreSend(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CoreWindow* window = CoreFindWindow(hWnd);
  return window ? window->proc(hWnd, message, wParam, lParam) : 0;
}

void CoreSendToTopLevels(UINT message, WPARAM wParam, LPARAM lParam) {
  // A handler may destroy windows: send only to those still there.
  for (HWND hWnd : CoreWindows())
    if (CoreWindow* window = CoreFindWindow(hWnd); window && window->topLevel)
      CoreSend(hWnd, message, wParam, lParam);
}

void CoreInvalidate(CoreWindow* window) {
  window->invalid = true;
  window->invalidatedAt = window->painted ? CoreNowMs() : 0;
}

bool CoreAnyActive() {
  for (auto& [hWnd, window] : s_windows)
    if (window->active) return true;
  return false;
}

const WNDCLASSA* CoreFindClass(LPCSTR lpClassName) {
  auto it = s_classes.find(lpClassName ? lpClassName : "");
  return it == s_classes.end() ? nullptr : &it->second;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
  std::string name = lpWndClass->lpszClassName;
  if (s_classes.count(name)) {
    CoreFail(ERROR_CLASS_ALREADY_EXISTS, "RegisterClass: %s exists", name.c_str());
    return 0;
  }
  s_classes[name] = *lpWndClass;
  return (ATOM)(0xC000 + s_classes.size());
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM) {
  switch (Msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_NCACTIVATE:
      return TRUE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) CoreSend(hWnd, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}
