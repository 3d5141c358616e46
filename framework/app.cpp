// CWinApp and the process's entry: start-up, the message loop, the exit.
#include "framework.h"

namespace {
CWinApp* s_pApp = nullptr;
}

CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_pszAppName(lpszAppName),
      m_hInstance(nullptr),
      m_pMainWnd(nullptr),
      m_szAppName(),
      m_nExitCode(0) {
  s_pApp = this;
}

CWinApp::~CWinApp() {
  if (s_pApp == this) s_pApp = nullptr;
}

CWinApp* AfxGetApp() { return s_pApp; }

int CWinApp::Run() {
  MSG msg;
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  m_nExitCode = (int)msg.wParam;
  return ExitInstance();
}

int AfxWinMain(HINSTANCE hInstance, LPSTR, int) {
  CWinApp* pApp = AfxGetApp();
  if (!pApp) return 0;
  pApp->m_hInstance = hInstance;
  // No window shows the name (all are untitled); the application has one
  // all the same, as every application of the framework does.
  if (!pApp->m_pszAppName && ::LoadStringA(hInstance, AFX_IDS_APP_TITLE, pApp->m_szAppName,
                                           (int)sizeof pApp->m_szAppName) > 0)
    pApp->m_pszAppName = pApp->m_szAppName;
  if (!pApp->InitInstance()) return pApp->ExitInstance();
  return pApp->Run();
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int nCmdShow) {
  return AfxWinMain(hInstance, lpCmdLine, nCmdShow);
}
