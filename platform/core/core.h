// The window-system-free core of the Win32 subset, and what it asks of a
// window system's backend. The core keeps the message queue, the timers and
// the wait between them, window classes and default processing, the system
// time, strings, the last error and the trace; a backend (one per program,
// chosen when it is linked: X11 today) keeps the windows and turns its
// window system's events into messages.
#ifndef VESMOR_CORE_H
#define VESMOR_CORE_H

#include <windows.h>

#include <cstdint>
#include <vector>

// ---- what the core provides ---------------------------------------------

// Writes a line on stderr when VESMOR_TRACE=1; the program is otherwise
// silent, so this is the one way to see why something did not work.
void CoreTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether the trace is on; read once, so that a signal handler may ask.
bool CoreTracing();
// How every call of the subset fails: it sets the last error and says why
// through the trace; the caller then returns its failure value.
void CoreFail(DWORD error, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Milliseconds on the monotonic clock, which timers run on.
int64_t CoreNowMs();

// Queues a message as PostMessage does, for a window the caller knows.
void CorePost(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Drops the queued messages and timers of a window that is going.
void CoreForgetWindow(HWND hWnd);
// Forgets queued messages, timers and a pending quit.
void CoreResetQueue();
// From now on SIGUSR1, which xsecurelock sends to reset its saver, repaints
// every window (a fresh frame at once) instead of ending the program.
void CoreCatchResetSignal();

// A registered window class, or null.
const WNDCLASSA* CoreFindClass(LPCSTR lpClassName);

// The string table linked into the program, from its resource script.
struct CoreStringResource {
  UINT id;
  const char* text;
};
extern const CoreStringResource coreStringTable[];
extern const int coreStringCount;

// The window table: what a window is, whatever window system shows it. A
// backend keeps its own state for a window in a class derived from this one
// and registers the object under the window's handle.
struct CoreWindow {
  virtual ~CoreWindow() = default;
  WNDPROC proc = nullptr;
  UINT classStyle = 0;
  bool topLevel = false;
  bool topmost = false;  // raised whenever it is shown
  bool visible = false;  // shown (mapped, or about to be)
  HWND owner = nullptr;  // a top-level window's owner, goes before it
  int width = 0;
  int height = 0;
  bool invalid = false;        // needs WM_PAINT
  int64_t invalidatedAt = 0;   // ms on the monotonic clock, the latest exposure
  bool painted = false;        // once: the first paint need not wait for quiet
  bool active = false;         // has the activation (top-level windows)
  bool fromOwnWindow = false;  // the activation comes to it from a window of ours
};

// Registers a new window; the table owns it from then on.
void CoreAddWindow(HWND hWnd, CoreWindow* window);
// The window, or null.
CoreWindow* CoreFindWindow(HWND hWnd);
// Forgets the window, with its queued messages and timers.
void CoreRemoveWindow(HWND hWnd);
// The handles of every window of ours, in a list that outlives changes.
std::vector<HWND> CoreWindows();
// Calls the window's procedure (0 for a window that is gone).
LRESULT CoreSend(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Sends the message to every top-level window of ours, as Windows sends
// WM_ACTIVATEAPP, WM_TIMECHANGE and WM_DISPLAYCHANGE.
void CoreSendToTopLevels(UINT message, WPARAM wParam, LPARAM lParam);
// The window needs a paint; after its first one, only once the exposures
// have settled.
void CoreInvalidate(CoreWindow* window);
// Whether a window of ours has the activation.
bool CoreAnyActive();

// ---- what a backend provides to the core ---------------------------------

// Reads what the window system has sent, as messages. With sync, first
// asks it for everything it has generated so far (one round trip).
void BackendReadEvents(bool sync);
// Sends what the backend has buffered; true when events have arrived that
// are read and waiting, so that the wait must not sleep.
bool BackendFlush();
// The descriptor that becomes readable when the window system sends
// something, or -1 without one.
int BackendFd();

#endif
