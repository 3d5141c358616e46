// vesmor's application framework: an application object with its message
// loop, windows whose messages are routed through message maps, device
// contexts and local time. It calls the Win32 API and the C runtime only.
#ifndef VESMOR_FRAMEWORK_H
#define VESMOR_FRAMEWORK_H

#include <windows.h>

#include <ctime>

#ifdef GetCurrentTime  // a Win32 macro that would rename CTime's member
#undef GetCurrentTime
#endif

#define afx_msg

class CWnd;
struct CCreateContext;  // accepted for the familiar signatures, never used

// ---- message maps --------------------------------------------------------

typedef LRESULT (*AFX_DISPATCH)(CWnd* pWnd, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  AFX_DISPATCH pfnDispatch;  // unpacks the parameters and calls the handler
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;  // ends with a null dispatcher
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    typedef theClass ThisClass;                                                     \
    typedef baseClass TheBaseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                       \
  { 0, nullptr }                                                                                \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

// One map entry: unpacks the message's parameters and calls the handler.
#define AFX_HANDLER(msg, body)                     \
  {msg,                                            \
   [](CWnd * pWnd, [[maybe_unused]] WPARAM wParam, \
      [[maybe_unused]] LPARAM lParam) -> LRESULT body},
#define AFX_THIS static_cast<ThisClass*>(pWnd)
#define AFX_POINT CPoint((short)LOWORD(lParam), (short)HIWORD(lParam))

#define ON_WM_CREATE() \
  AFX_HANDLER(WM_CREATE, { return AFX_THIS->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); })
#define ON_WM_DESTROY()     \
  AFX_HANDLER(WM_DESTROY, { \
    AFX_THIS->OnDestroy();  \
    return 0;               \
  })
#define ON_WM_PAINT()     \
  AFX_HANDLER(WM_PAINT, { \
    AFX_THIS->OnPaint();  \
    return 0;             \
  })
#define ON_WM_SIZE()                                                              \
  AFX_HANDLER(WM_SIZE, {                                                          \
    AFX_THIS->OnSize((UINT)wParam, (short)LOWORD(lParam), (short)HIWORD(lParam)); \
    return 0;                                                                     \
  })
#define ON_WM_TIMER()                    \
  AFX_HANDLER(WM_TIMER, {                \
    AFX_THIS->OnTimer((UINT_PTR)wParam); \
    return 0;                            \
  })
#define ON_WM_TIMECHANGE()     \
  AFX_HANDLER(WM_TIMECHANGE, { \
    AFX_THIS->OnTimeChange();  \
    return 0;                  \
  })
#define ON_WM_DISPLAYCHANGE()                                                              \
  AFX_HANDLER(WM_DISPLAYCHANGE, {                                                          \
    AFX_THIS->OnDisplayChange((UINT)wParam, (short)LOWORD(lParam), (short)HIWORD(lParam)); \
    return 0;                                                                              \
  })
#define ON_WM_SYSCOMMAND()                        \
  AFX_HANDLER(WM_SYSCOMMAND, {                    \
    AFX_THIS->OnSysCommand((UINT)wParam, lParam); \
    return 0;                                     \
  })
#define ON_WM_SETCURSOR()                                                                         \
  AFX_HANDLER(WM_SETCURSOR, {                                                                     \
    return AFX_THIS->OnSetCursor(CWnd::FromHandle((HWND)wParam), LOWORD(lParam), HIWORD(lParam)); \
  })
#define ON_WM_NCACTIVATE() \
  AFX_HANDLER(WM_NCACTIVATE, { return AFX_THIS->OnNcActivate((BOOL)wParam); })
#define ON_WM_ACTIVATE()                                                                  \
  AFX_HANDLER(WM_ACTIVATE, {                                                              \
    AFX_THIS->OnActivate(LOWORD(wParam), CWnd::FromHandle((HWND)lParam), HIWORD(wParam)); \
    return 0;                                                                             \
  })
#define ON_WM_ACTIVATEAPP()                               \
  AFX_HANDLER(WM_ACTIVATEAPP, {                           \
    AFX_THIS->OnActivateApp((BOOL)wParam, (DWORD)lParam); \
    return 0;                                             \
  })
// Mouse and key messages share their parameters' shapes.
#define AFX_ON_MOUSE(msg, handler)              \
  AFX_HANDLER(msg, {                            \
    AFX_THIS->handler((UINT)wParam, AFX_POINT); \
    return 0;                                   \
  })
#define AFX_ON_KEY(msg, handler)                                     \
  AFX_HANDLER(msg, {                                                 \
    AFX_THIS->handler((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); \
    return 0;                                                        \
  })
#define ON_WM_MOUSEMOVE() AFX_ON_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_ON_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_MBUTTONDOWN() AFX_ON_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_RBUTTONDOWN() AFX_ON_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_KEYDOWN() AFX_ON_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_SYSKEYDOWN() AFX_ON_KEY(WM_SYSKEYDOWN, OnSysKeyDown)

// ---- small value types ---------------------------------------------------

class CPoint : public POINT {
 public:
  CPoint(int initX, int initY) {
    x = initX;
    y = initY;
  }
};

class CRect : public RECT {
 public:
  CRect(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
};

// Calendar time in whole seconds; its fields are read in local time.
class CTime {
 public:
  CTime() : m_time(0) {}
  explicit CTime(time_t time) : m_time(time) {}
  static CTime GetCurrentTime();
  time_t GetTime() const { return m_time; }
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;

 private:
  SYSTEMTIME GetLocalTm() const;
  time_t m_time;
};

// ---- windows -------------------------------------------------------------

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();

  HWND m_hWnd;

  // The object attached to a window, or a temporary one wrapping a foreign
  // window that lives until the process ends; null for a null handle.
  static CWnd* FromHandle(HWND hWnd);
  static CWnd* FromHandlePermanent(HWND hWnd);

  BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x,
                int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                LPVOID lpParam = nullptr);
  BOOL DestroyWindow();
  void GetClientRect(LPRECT lpRect) const;

 protected:
  // Passes the message being handled on to the window's default procedure.
  LRESULT Default();
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void PostNcDestroy() {}
  virtual const AFX_MSGMAP* GetMessageMap() const;
  static const AFX_MSGMAP* GetThisMessageMap();

  // Default handlers, for derived classes that pass a message on.
  afx_msg int OnCreate(LPCREATESTRUCT) { return (int)Default(); }
  afx_msg void OnDestroy() { Default(); }
  afx_msg void OnPaint() { Default(); }
  afx_msg void OnSize(UINT, int, int) { Default(); }
  afx_msg void OnTimer(UINT_PTR) { Default(); }
  afx_msg void OnTimeChange() { Default(); }
  afx_msg void OnDisplayChange(UINT, int, int) { Default(); }
  afx_msg void OnSysCommand(UINT, LPARAM) { Default(); }
  afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT) { return (BOOL)Default(); }
  afx_msg BOOL OnNcActivate(BOOL) { return (BOOL)Default(); }
  afx_msg void OnActivate(UINT, CWnd*, BOOL) { Default(); }
  afx_msg void OnActivateApp(BOOL, DWORD) { Default(); }
  afx_msg void OnMouseMove(UINT, CPoint) { Default(); }
  afx_msg void OnLButtonDown(UINT, CPoint) { Default(); }
  afx_msg void OnMButtonDown(UINT, CPoint) { Default(); }
  afx_msg void OnRButtonDown(UINT, CPoint) { Default(); }
  afx_msg void OnKeyDown(UINT, UINT, UINT) { Default(); }
  afx_msg void OnSysKeyDown(UINT, UINT, UINT) { Default(); }

 private:
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
};

// Registers (once) a class routed to the framework's window procedure and
// returns its name, in a buffer that the next call overwrites.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr,
                           HBRUSH hbrBackground = nullptr, HICON hIcon = nullptr);
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- device contexts -----------------------------------------------------

class CDC {
 public:
  HDC m_hDC = nullptr;
};

// The device context of one WM_PAINT cycle.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC();
  PAINTSTRUCT m_ps;

 private:
  HWND m_hWnd;
};

// A client-area device context outside painting.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* pWnd);
  ~CClientDC();

 private:
  HWND m_hWnd;
};

// ---- the application -----------------------------------------------------

class CWinApp {
 public:
  explicit CWinApp(LPCSTR lpszAppName = nullptr);
  virtual ~CWinApp();

  virtual BOOL InitInstance() { return TRUE; }
  virtual int Run();
  virtual int ExitInstance() { return m_nExitCode; }

  LPCSTR m_pszAppName;
  HINSTANCE m_hInstance;
  CWnd* m_pMainWnd;

 private:
  friend int AfxWinMain(HINSTANCE, LPSTR, int);
  char m_szAppName[128];
  int m_nExitCode;
};

CWinApp* AfxGetApp();
int AfxWinMain(HINSTANCE hInstance, LPSTR lpCmdLine, int nCmdShow);

// The string-table id from which the application takes its name.
#define AFX_IDS_APP_TITLE 0xE000

#endif
