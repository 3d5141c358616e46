// CWnd: attaching window objects to windows, message-map routing, default
// processing and the end of a window's life.
#include "framework.h"

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Holds the objects without owning them. An entry is made by the window's first message and goes
// at WM_NCDESTROY or in the object's destructor.
std::map<HWND, CWnd*>& PermanentMap() {
  static std::map<HWND, CWnd*> map;
  return map;
}

std::map<HWND, std::unique_ptr<CWnd>>& TemporaryMap() {
  static std::map<HWND, std::unique_ptr<CWnd>> map;
  return map;
}

// The object whose CreateEx is running; the first message to the new window
// attaches it, so WM_CREATE already reaches its handler.
CWnd* s_pWndInit = nullptr;

// The message being handled, for Default().
struct CurrentMessage {
  HWND hWnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
CurrentMessage s_current = {nullptr, 0, 0, 0};

}  // namespace

CWnd::CWnd() : m_hWnd(nullptr) {}

CWnd::~CWnd() {
  // A temporary wrapper also has a handle but is not in this map, so the comparison keeps it from
  // erasing another object's entry. The window itself is not destroyed; its later messages get
  // default processing.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    PermanentMap().erase(m_hWnd);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  auto it = PermanentMap().find(hWnd);
  return it == PermanentMap().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  // This lookup also constructs the permanent map before the temporary one, so at exit the
  // wrappers are destroyed first and their destructors can still search it.
  if (CWnd* pWnd = FromHandlePermanent(hWnd)) return pWnd;
  std::unique_ptr<CWnd>& temp = TemporaryMap()[hWnd];
  if (!temp) {
    temp.reset(new CWnd);
    temp->m_hWnd = hWnd;
  }
  return temp.get();
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  // Just the terminator, and a null base link below: this is where WindowProc's walk up the
  // classes ends.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, nullptr}};
  static const AFX_MSGMAP messageMap = {nullptr, &entries[0]};
  return &messageMap;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam) {
  s_pWndInit = this;
  HWND hWnd = ::CreateWindowExA(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth,
                                nHeight, hWndParent, nIDorHMenu, AfxGetApp()->m_hInstance, lpParam);
  if (s_pWndInit == this) {
    // The window failed before its first message; end the object's life the
    // way a destroyed window would.
    s_pWndInit = nullptr;
    PostNcDestroy();
    return FALSE;
  }
  // If creation failed after the object was attached, WM_NCDESTROY has already run PostNcDestroy,
  // so it is not called again here.
  return hWnd != nullptr;
}

BOOL CWnd::DestroyWindow() { return ::DestroyWindow(m_hWnd); }

void CWnd::GetClientRect(LPRECT lpRect) const {
  if (!::GetClientRect(m_hWnd, lpRect)) *lpRect = RECT{0, 0, 0, 0};
}

LRESULT CWnd::Default() {
  // Uses the message as it arrived, so a handler that changes its own arguments does not change
  // what is passed on.
  return ::DefWindowProcA(s_current.hWnd, s_current.message, s_current.wParam, s_current.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap;
       pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
    // The most derived class is searched first and the first match wins. The null dispatcher ends
    // a table, not message 0.
    for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->pfnDispatch; ++pEntry) {
      if (pEntry->nMessage == message) return pEntry->pfnDispatch(this, wParam, lParam);
    }
  }
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  if (!pWnd && s_pWndInit) {
    pWnd = s_pWndInit;
    // Cleared before dispatching, so that a window created inside the handler attaches to its own
    // object.
    s_pWndInit = nullptr;
    pWnd->m_hWnd = hWnd;
    PermanentMap()[hWnd] = pWnd;
  }
  if (!pWnd) return ::DefWindowProcA(hWnd, message, wParam, lParam);

  // Handlers can cause nested messages, such as WM_DESTROY from DestroyWindow; restoring
  // afterwards keeps Default() on the outer message.
  CurrentMessage saved = s_current;
  s_current = {hWnd, message, wParam, lParam};
  LRESULT lResult = pWnd->WindowProc(message, wParam, lParam);
  s_current = saved;

  if (message == WM_NCDESTROY) {
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == pWnd) {
      pApp->m_pMainWnd = nullptr;
      ::PostQuitMessage(0);
    }
    // Detached before PostNcDestroy, whose override may delete the object; nothing below touches
    // pWnd again.
    PermanentMap().erase(hWnd);
    pWnd->m_hWnd = nullptr;
    pWnd->PostNcDestroy();
  }
  return lResult;
}

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  static char szName[96];
  HINSTANCE hInstance = AfxGetApp()->m_hInstance;
  // The name spells out every argument, so equal arguments share one class. With 64-bit pointers
  // printed as 0x and 16 digits, the longest is 7 + 4*18 + 8 + 4 = 91 characters, within the
  // buffer.
  snprintf(szName, sizeof szName, "Vesmor:%p:%x:%p:%p:%p", (void*)hInstance, nClassStyle,
           (void*)hCursor, (void*)hbrBackground, (void*)hIcon);

  WNDCLASSA wc = {};
  wc.style = nClassStyle;
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = hInstance;
  wc.hIcon = hIcon;
  wc.hCursor = hCursor;
  wc.hbrBackground = hbrBackground;
  wc.lpszClassName = szName;
  ::RegisterClassA(&wc);  // fails harmlessly when the class exists already
  return szName;
}
