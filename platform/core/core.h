// The window-system-free core of the Win32 subset, and what it asks of a
// window system's backend. The core keeps the message queue, the timers and
// the wait between them, window classes and default processing, the system
// time, strings, the last error and the trace, and decides what Windows
// would do with what a window system reports; a backend (one per process,
// installed by the process entry) keeps the windows' own state and reports
// its window system's events through the sinks below.
#ifndef VESMOR_CORE_H
#define VESMOR_CORE_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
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

// How long connecting to a display may take: one that accepts and never
// answers must not hang the program, which then ends as without a display.
const int kCoreConnectDeadlineMs = 5000;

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
// backend keeps its own state for a window in a class derived from this one,
// which the core registers under the window's handle.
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
  bool glCapable = false;      // OpenGL can draw to it: it offers pixel format 1
  int pixelFormat = 0;         // 0 until SetPixelFormat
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
// The window gains or loses the activation, as Windows tells it: a window
// losing it hears which window of ours takes it (hWndOther, or none), and
// every top-level window hears when the activation enters or leaves the
// application.
void CoreSetActive(HWND hWnd, bool active, HWND hWndOther);
// The last part of a window's life, whoever began it: its owned windows
// end first, then WM_DESTROY, the backend lets go of it, WM_NCDESTROY.
void CoreEndWindow(HWND hWnd);
// Destroys every window of ours and forgets queued messages, timers and a
// pending quit: a fresh start for the next in-process test.
void CoreResetState();

// ---- the sinks: what a backend reports, the core decides Windows' meaning --
//
// A backend reports from inside a call the core made (reading events, a
// round trip, showing a window): the core keeps each report, in the order
// it came, and delivers it when that call has returned, as Windows' queue
// delivers what its drivers reported. So no application code runs inside a
// window system's callback, and a window a call is making is in the table
// before anything about it is delivered. Reported outside a backend call
// (as the core's tests do), a report is delivered at once. What a sink
// below says happens is what its delivery does.

// Posts a key press as Windows does, from the key's symbol (X11's and
// xkbcommon's numbering), its kernel key code and whether Alt is held.
void CorePostKey(HWND hWnd, uint32_t keysym, unsigned keyCode, bool altHeld);

// The pointer is over the window, at `client` of its pixels and `screen`
// of the screen's (as the window system saw it then): the window may set
// the cursor (WM_SETCURSOR), then, where the pointer moved (an entry that
// the window system reports with no motion of its own is a move too),
// hears where it is (WM_MOUSEMOVE). The displays changing is not the user
// moving it: after a change, until a move is heard, a report at the place
// on the screen where the pointer was last reported (windows moved or were
// made anew under it), or one that brings it back from where no monitor is
// any more (the window system put it back on one), is no move.
void CorePointerAt(HWND hWnd, POINT client, POINT screen, bool moved);

// The window system saw the user act while no window of ours has the
// keyboard: the input went to another program's window, which has the
// foreground then, and every top-level window hears that the application
// is not the foreground (WM_ACTIVATEAPP, FALSE), as Windows tells it. Where
// a window of ours has the activation, nothing happens: the input reaches
// it.
void CoreUserActiveElsewhere();

// A pointer button went down over the window at (x, y).
enum class CoreButton { Left, Middle, Right };
void CorePostButton(HWND hWnd, CoreButton button, int x, int y);

// The window system gave the window a new size: the window has it, is
// repainted as Windows repaints (the whole of it where its class asks so
// for the dimension that changed, CS_HREDRAW or CS_VREDRAW, else where it
// grew), and hears WM_SIZE. Nothing happens for the size it has.
void CoreResized(HWND hWnd, int width, int height);

// The displays changed (monitors came, went, moved): every top-level window
// hears WM_DISPLAYCHANGE, as Windows tells it. Pointer reports still queued
// predate the change and are dropped: where the windows moved under a
// resting pointer, their coordinates no longer say where it is, and
// Windows posts nothing for a window that moved under it.
void CoreDisplayChanged();

// The connection to the window system (named, for the trace) is gone:
// the program ends with code 1, so that a host can tell. Only what a signal
// handler may call.
[[noreturn]] void CoreConnectionLost(const char* windowSystem);

// A pixel format a window system offers (double-buffered RGBA with a depth
// buffer): its bits a colour channel.
struct CoreFormat {
  int red, green, blue;
};
// The one of the offered formats (in the window system's order) that
// ChoosePixelFormat would give for Windows' 24-bit colour: the first with
// exactly 8 bits a channel, else the first of those nearest to it (a 16-bit
// display draws); a trace line says when it is not 8 bits a channel. -1
// when none is offered.
int CoreChooseFormat(const std::vector<CoreFormat>& offered, const char* windowSystem);

// The monitors in the window system's coordinates, and which one is the
// primary one (whose corner is (0, 0) of screen coordinates): true when
// that changed anything.
bool CoreSetMonitors(const std::vector<RECT>& monitors, size_t primary);
// Whether a monitor covers the point.
bool CoreOnAMonitor(POINT point);
// The displays changed: pointer reports are judged as CorePointerAt says
// until a move is heard. CoreResetPointer forgets the pointer altogether.
void CorePointerSettling();
void CoreResetPointer();
// A pointing device moved the pointer (a hand on it, not the window system
// putting it somewhere): reports after a change of the displays are moves
// again from here on. Window systems that tell it call it before they
// report where the move took the pointer.
void CorePointerMovedByDevice();
// The primary monitor in the window system's coordinates.
RECT CorePrimaryMonitor();

// ---- what a backend provides to the core ---------------------------------

// One window system. Calls that name a window are made only for windows in
// the table (foreign ones aside, where said). The core checks the Win32
// arguments before it calls, and only the core fails a Win32 call
// (CoreFail): a backend call that can fail returns false (or null) and
// says why in `why`, a line for the trace.
class Backend {
 public:
  virtual ~Backend() = default;
  // Its name, for the trace.
  virtual const char* Name() = 0;
  // Connects on first use: false when there is no display to connect to.
  virtual bool Connect() = 0;
  // Reads what the window system has sent, and reports it through the
  // sinks.
  virtual void ReadEvents() = 0;
  // Asks the window system for everything it has generated so far and
  // waits for it (one round trip), for ReadEvents to take.
  virtual void RoundTrip() = 0;
  // Sends what the backend has buffered.
  virtual void Flush() = 0;
  // Whether events have arrived that are read and waiting, so that the wait
  // must not sleep.
  virtual bool EventsWaiting() = 0;
  // The descriptor that becomes readable when the window system sends
  // something, or -1 without one.
  virtual int Fd() = 0;

  // Makes the window the core's record describes (a child inside
  // hWndParent, or a top-level window owned by it, at (x, y)): returns the
  // backend's own record, a copy of it with the backend's part, which the
  // core puts into the table under the handle set in hWnd; null on failure.
  // A window in a foreign one may take its size from it.
  virtual CoreWindow* NewWindow(const CoreWindow& record, const WNDCLASSA& cls, DWORD dwExStyle,
                                int x, int y, HWND hWndParent, HWND* hWnd, std::string& why) = 0;
  // Lets go of a window that is ending, and of the GL context's hold on it.
  virtual void DropWindow(HWND hWnd) = 0;
  // Shows a window that is not shown yet, with the activation or without.
  virtual void Show(HWND hWnd, bool activate) = 0;
  // Gives a window that is shown the activation.
  virtual void Activate(HWND hWnd) = 0;
  // Puts the window at the place (screen coordinates for a top-level
  // window) and size; the core then stores the size and sends WM_SIZE.
  virtual void Move(HWND hWnd, int x, int y, int width, int height) = 0;
  // The size of a window that is not ours (a host's): false when it is none.
  virtual bool ForeignClientRect(HWND hWnd, LPRECT lpRect, std::string& why) = 0;
  // How far the corner of one window (null: the screen) is from another's.
  virtual bool Offset(HWND hWndFrom, HWND hWndTo, POINT* offset, std::string& why) = 0;
  // Shows the cursor (null: none) over the window.
  virtual void SetCursor(HWND hWnd, HCURSOR hCursor) = 0;

  // WGL: a context for a window with a pixel format, making it current
  // (null context: none), showing its frame; failures are traced by the
  // backend where it knows more than the core's line says.
  virtual HGLRC CreateContext(HWND hWnd) = 0;
  virtual bool MakeCurrent(HWND hWnd, HGLRC context) = 0;
  virtual bool SwapBuffers(HWND hWnd) = 0;
};

// Installs the backend the process runs on (the process entry does, before
// WinMain). Without one, the core runs on a window system with no display.
void CoreSetBackend(Backend* backend);

// A call into the installed backend, for the span of one expression
// (CoreBackend()->ReadEvents()): what the backend reports meanwhile is
// delivered once the outermost such call has returned.
class BackendCall {
 public:
  BackendCall();
  ~BackendCall();
  BackendCall(const BackendCall&) = delete;
  BackendCall& operator=(const BackendCall&) = delete;
  Backend* operator->() const;
};
BackendCall CoreBackend();
// Keeps a report while a backend call runs, to be delivered after it: true
// when kept, false when it is to be delivered now.
bool CoreKeep(std::function<void()> delivery);

#endif
