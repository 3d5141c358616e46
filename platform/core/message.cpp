// The message queue, timers and the wait between them. The queue is read the
// way GetMessage reads it: posted and input messages first, then the quit
// request, then paint, then timers; with nothing to deliver it sleeps in
// poll() on the connection until the next timer is due. As on Windows, any
// number of exposures makes one WM_PAINT, sent only when nothing else is
// waiting. Exposures come from the server one by one, so "nothing else"
// means none for a moment (kSettleMs): a flood of them is painted once,
// when it ends, while the timer goes on ticking. A window's first paint
// does not wait. While it waits it also watches the wall clock: when the
// clock is set, every top-level window gets WM_TIMECHANGE, as on Windows;
// and the X11 hosts' reset signal, SIGUSR1, which repaints every window.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <deque>
#include <vector>

#include "core.h"

namespace {

struct Timer {
  HWND hWnd;
  UINT_PTR id;
  int64_t period;  // ms
  int64_t due;     // ms on the monotonic clock
};

const int64_t kSettleMs = 10;

struct MessageState {
  std::deque<MSG> queue;
  std::vector<Timer> timers;
  bool quitPosted = false;
  int quitCode = 0;
  int clockFd = -1;  // reports a set wall clock; -1 until the first wait
};
MessageState s;

// Written to by the reset signal's handler, read by the wait.
int s_resetPipe[2] = {-1, -1};

void OnResetSignal(int) {
  int saved = errno;
  ssize_t n = write(s_resetPipe[1], "r", 1);
  (void)n;  // a full pipe has a reset pending already
  errno = saved;
}

void CheckReset() {
  char buf[64];
  bool reset = false;
  while (read(s_resetPipe[0], buf, sizeof buf) > 0) reset = true;
  if (reset)
    for (HWND hWnd : CoreWindows()) CoreInvalidate(CoreFindWindow(hWnd));
}

// Arms a timer on the wall clock that never falls due but is cancelled
// whenever the clock is set; -1 where the kernel has no such timer.
int WatchClock(int fd) {
  if (fd < 0) fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) return -1;
  struct itimerspec far = {};
  far.it_value.tv_sec = (time_t)1 << 40;  // some 35,000 years on
  if (timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Tells the windows if the clock was set, and watches it anew.
void CheckClock() {
  uint64_t expirations;
  if (read(s.clockFd, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
    s.clockFd = WatchClock(s.clockFd);
    CoreSendToTopLevels(WM_TIMECHANGE, 0, 0);
  }
}

// A window of ours that needs painting and when it was last exposed, or
// null.
HWND InvalidWindow(int64_t* invalidatedAt) {
  for (HWND hWnd : CoreWindows())
    if (CoreWindow* window = CoreFindWindow(hWnd); window && window->invalid) {
      *invalidatedAt = window->invalidatedAt;
      return hWnd;
    }
  return nullptr;
}

bool NextTimer(MSG* msg) {
  int64_t now = CoreNowMs();
  for (Timer& t : s.timers) {
    if (t.due > now) continue;
    // Ticks fall due at fixed multiples of the period from the start; ticks
    // missed while busy are not made up.
    t.due += t.period;
    if (t.due <= now) t.due += (now - t.due) / t.period * t.period + t.period;
    *msg = MSG{};
    msg->hwnd = t.hWnd;
    msg->message = WM_TIMER;
    msg->wParam = t.id;
    msg->time = (DWORD)now;
    return true;
  }
  return false;
}

// Sleeps until the window system sends something, the next timer is due
// or, when capMs is not negative, capMs have passed.
void WaitForEvents(int64_t capMs) {
  int64_t timeout = capMs;
  int64_t now = CoreNowMs();
  for (const Timer& t : s.timers) {
    int64_t left = std::max<int64_t>(0, t.due - now);
    timeout = timeout < 0 ? left : std::min(timeout, left);
  }
  CoreBackend()->Flush();
  if (CoreBackend()->EventsWaiting()) return;
  if (s.clockFd < 0) s.clockFd = WatchClock(-1);
  // Unwatched descriptors are negative, which poll() skips.
  struct pollfd pfd[3] = {
      {CoreBackend()->Fd(), POLLIN, 0}, {s.clockFd, POLLIN, 0}, {s_resetPipe[0], POLLIN, 0}};
  poll(pfd, 3, (int)std::min<int64_t>(timeout, 1 << 30));
  if (pfd[1].revents) CheckClock();
  if (pfd[2].revents) CheckReset();
}

}  // namespace

void CoreCatchResetSignal() {
  if (s_resetPipe[0] >= 0 || pipe2(s_resetPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  struct sigaction sa = {};
  sa.sa_handler = OnResetSignal;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &sa, nullptr);
}

void CorePost(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg = {};
  msg.hwnd = hWnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = (DWORD)CoreNowMs();
  s.queue.push_back(msg);
}

void CoreDisplayChanged() {
  if (CoreKeep([] { CoreDisplayChanged(); })) return;
  s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                               [](const MSG& m) { return m.message == WM_MOUSEMOVE; }),
                s.queue.end());
  CorePointerSettling();
  // Bits a pixel, and the primary monitor's size.
  RECT primary = CorePrimaryMonitor();
  CoreSendToTopLevels(WM_DISPLAYCHANGE, 24,
                      MAKELPARAM(primary.right - primary.left, primary.bottom - primary.top));
}

void CoreForgetWindow(HWND hWnd) {
  s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                [&](const Timer& t) { return t.hWnd == hWnd; }),
                 s.timers.end());
  s.queue.erase(
      std::remove_if(s.queue.begin(), s.queue.end(), [&](const MSG& m) { return m.hwnd == hWnd; }),
      s.queue.end());
}

void CoreResetQueue() {
  if (s.clockFd >= 0) close(s.clockFd);
  s = MessageState{};
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND, UINT, UINT) {
  for (;;) {
    CoreBackend()->ReadEvents();
    if (!s.queue.empty()) {
      *lpMsg = s.queue.front();
      s.queue.pop_front();
      return TRUE;
    }
    if (s.quitPosted) {
      s.quitPosted = false;
      *lpMsg = MSG{};
      lpMsg->message = WM_QUIT;
      lpMsg->wParam = (WPARAM)s.quitCode;
      return FALSE;
    }
    int64_t exposedAt = 0, settleWait = -1;
    if (InvalidWindow(&exposedAt)) {
      settleWait = exposedAt + kSettleMs - CoreNowMs();
      if (settleWait <= 0) {
        // One round trip: whatever the server has for us by now (more
        // exposures, input) comes first.
        CoreBackend()->RoundTrip();
        CoreBackend()->ReadEvents();
        if (!s.queue.empty() || s.quitPosted) continue;
        HWND hWnd = InvalidWindow(&exposedAt);
        settleWait = hWnd ? exposedAt + kSettleMs - CoreNowMs() : -1;
        if (hWnd && settleWait <= 0) {
          *lpMsg = MSG{};
          lpMsg->hwnd = hWnd;
          lpMsg->message = WM_PAINT;
          return TRUE;
        }
      }
    }
    if (NextTimer(lpMsg)) return TRUE;
    WaitForEvents(settleWait);
  }
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
  return CoreSend(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!CoreFindWindow(hWnd)) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "PostMessage: %p is not a window of ours", (void*)hWnd);
    return FALSE;
  }
  CorePost(hWnd, Msg, wParam, lParam);
  return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode) {
  s.quitPosted = true;
  s.quitCode = nExitCode;
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC) {
  if (!CoreFindWindow(hWnd)) {
    CoreFail(ERROR_INVALID_WINDOW_HANDLE, "SetTimer: %p is not a window of ours", (void*)hWnd);
    return 0;
  }
  // As on Windows, a shorter period is raised to the minimum.
  int64_t period = std::max<UINT>(uElapse, USER_TIMER_MINIMUM);
  KillTimer(hWnd, nIDEvent);
  s.timers.push_back(Timer{hWnd, nIDEvent, period, CoreNowMs() + period});
  return nIDEvent;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  auto it = std::remove_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.hWnd == hWnd && t.id == uIDEvent; });
  BOOL found = it != s.timers.end();
  s.timers.erase(it, s.timers.end());
  return found;
}
