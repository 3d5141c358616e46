// The application object: chooses the mode from the command line.
#include "clockapp.h"

#include "drawwnd.h"
#include "saverwnd.h"

CClockApp theApp;

CClockApp::CClockApp() : CWinApp(nullptr) {}

BOOL MatchOption(LPCSTR pszArg, LPCSTR pszOption) {
  if (*pszArg == '-' || *pszArg == '/') ++pszArg;
  return lstrcmpiA(pszArg, pszOption) == 0;
}

DWORD ParseHandleArg(LPCSTR pszArg) {
  while (*pszArg == ' ' || (*pszArg >= '\t' && *pszArg <= '\r')) ++pszArg;
  bool bNegative = false;
  if (*pszArg == '-' || *pszArg == '+') bNegative = *pszArg++ == '-';
  DWORD dwValue = 0;
  for (; *pszArg >= '0' && *pszArg <= '9'; ++pszArg)
    dwValue = dwValue * 10 + (DWORD)(*pszArg - '0');
  return bNegative ? 0u - dwValue : dwValue;
}

BOOL CClockApp::InitInstance() {
  bool bPreview = false;
  if (__argc > 1) {
    if (MatchOption(__argv[1], "c")) {
      // No settings to configure: show the saver itself.
    } else if (MatchOption(__argv[1], "p")) {
      bPreview = true;
    } else if (!MatchOption(__argv[1], "s")) {
      return FALSE;
    }
  }

  if (!bPreview) {
    CSaverWnd* pWnd = new CSaverWnd;
    if (!pWnd->Create()) return FALSE;  // the object deleted itself
    m_pMainWnd = pWnd;
    return TRUE;
  }

  // Handles are 32-bit values, sign-extended in a 64-bit process.
  DWORD dwHandle = __argc > 2 ? ParseHandleArg(__argv[2]) : 0;
  HWND hWndParent = (HWND)(LONG_PTR)(LONG)dwHandle;
  if (!hWndParent) return FALSE;  // no host, nothing to show a preview in
  CWnd* pParent = CWnd::FromHandle(hWndParent);
  CDrawWnd* pWnd = new CDrawWnd(TRUE);
  RECT rect;
  pParent->GetClientRect(&rect);
  if (!pWnd->Create(0, WS_CHILD | WS_VISIBLE, rect, pParent, 0, nullptr)) return FALSE;
  m_pMainWnd = pWnd;
  return TRUE;
}
