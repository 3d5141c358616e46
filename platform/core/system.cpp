// The system time, the lookup of optional kernel32 entry points that a
// Windows program makes before calling them, and waitable timers.
#include <strings.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core.h"

namespace {

// 100 ns intervals from 1601-01-01 (the FILETIME epoch) to 1970-01-01.
const ULONGLONG kEpochDifference = 116444736000000000ULL;

void ToFileTime(clockid_t clock, LPFILETIME ft) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  ULONGLONG t = kEpochDifference + (ULONGLONG)ts.tv_sec * 10000000 + (ULONGLONG)ts.tv_nsec / 100;
  ft->dwLowDateTime = (DWORD)t;
  ft->dwHighDateTime = (DWORD)(t >> 32);
}

// The one module a program may look up here, by its usual handle value.
char s_kernel32;

}  // namespace

VOID WINAPI GetSystemTimePreciseAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  ToFileTime(CLOCK_REALTIME, lpSystemTimeAsFileTime);
}

// Like Windows' own, the plain form moves once a clock tick: the one the C
// runtime's time() reads.
VOID WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  ToFileTime(CLOCK_REALTIME_COARSE, lpSystemTimeAsFileTime);
}

// The increment is how far the coarse clock that time() and the plain
// system time read may trail the true time: a tickless kernel brings it up
// to date at the tick after a wake-up, so up to two of its ticks (measured:
// 6 ms behind with 4 ms ticks). The kernel adjusts the clock itself.
BOOL WINAPI GetSystemTimeAdjustment(PDWORD lpTimeAdjustment, PDWORD lpTimeIncrement,
                                    PBOOL lpTimeAdjustmentDisabled) {
  struct timespec res;
  if (clock_getres(CLOCK_REALTIME_COARSE, &res) != 0) {
    CoreFail(ERROR_INVALID_FUNCTION, "GetSystemTimeAdjustment: the clock has no resolution");
    return FALSE;
  }
  DWORD increment = (DWORD)((2 * (res.tv_sec * 1000000000LL + res.tv_nsec) + 99) / 100);
  *lpTimeAdjustment = increment;
  *lpTimeIncrement = increment;
  *lpTimeAdjustmentDisabled = TRUE;
  return TRUE;
}

namespace {

void ToSystemTime(const struct tm& tm, WORD milliseconds, LPSYSTEMTIME st) {
  st->wYear = (WORD)(tm.tm_year + 1900);
  st->wMonth = (WORD)(tm.tm_mon + 1);
  st->wDayOfWeek = (WORD)tm.tm_wday;
  st->wDay = (WORD)tm.tm_mday;
  st->wHour = (WORD)tm.tm_hour;
  st->wMinute = (WORD)tm.tm_min;
  st->wSecond = (WORD)tm.tm_sec;
  st->wMilliseconds = milliseconds;
}

}  // namespace

// As on Windows, any time from 1601 up to the largest signed 64-bit count.
BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  ULONGLONG t = (ULONGLONG)lpFileTime->dwHighDateTime << 32 | lpFileTime->dwLowDateTime;
  struct tm tm;
  time_t seconds = (time_t)(t / 10000000) - (time_t)(kEpochDifference / 10000000);
  if (t > 0x7FFFFFFFFFFFFFFFULL || !gmtime_r(&seconds, &tm)) {
    CoreFail(ERROR_INVALID_PARAMETER, "FileTimeToSystemTime: %llu is no time", t);
    return FALSE;
  }
  ToSystemTime(tm, (WORD)(t / 10000 % 1000), lpSystemTime);
  return TRUE;
}

// Only the process's own time zone (a null zone), which here is TZ's or the
// system's, as the C library reads it.
BOOL WINAPI SystemTimeToTzSpecificLocalTime(LPCTIME_ZONE_INFORMATION lpTimeZoneInformation,
                                            LPCSYSTEMTIME lpUniversalTime,
                                            LPSYSTEMTIME lpLocalTime) {
  struct tm tm = {};
  tm.tm_year = lpUniversalTime->wYear - 1900;
  tm.tm_mon = lpUniversalTime->wMonth - 1;
  tm.tm_mday = lpUniversalTime->wDay;
  tm.tm_hour = lpUniversalTime->wHour;
  tm.tm_min = lpUniversalTime->wMinute;
  tm.tm_sec = lpUniversalTime->wSecond;
  time_t seconds = timegm(&tm);
  if (lpTimeZoneInformation || seconds == (time_t)-1 || !localtime_r(&seconds, &tm)) {
    CoreFail(ERROR_INVALID_PARAMETER, "SystemTimeToTzSpecificLocalTime: %s",
             lpTimeZoneInformation ? "only the process's own zone" : "no such time");
    return FALSE;
  }
  ToSystemTime(tm, lpUniversalTime->wMilliseconds, lpLocalTime);
  return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (lpModuleName && strcasecmp(lpModuleName, "kernel32.dll") == 0) return (HMODULE)&s_kernel32;
  CoreFail(ERROR_MOD_NOT_FOUND, "GetModuleHandle: no module %s", lpModuleName ? lpModuleName : "");
  return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (hModule == (HMODULE)&s_kernel32 && lpProcName &&
      strcmp(lpProcName, "GetSystemTimePreciseAsFileTime") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(GetSystemTimePreciseAsFileTime));
  CoreFail(ERROR_PROC_NOT_FOUND, "GetProcAddress: no %s", lpProcName ? lpProcName : "");
  return nullptr;
}

// ---- waitable timers: unnamed synchronization timers (a wait that sees one
// signalled resets it), due after a relative time, which the monotonic
// clock measures as Windows' interrupt time does: a wall clock set
// meanwhile changes nothing. Every timer is of high resolution here.

namespace {

struct WaitableTimer {
  bool set = false;
  int64_t dueNs = 0;  // on the monotonic clock
};
std::vector<std::unique_ptr<WaitableTimer>> s_waitableTimers;

int64_t MonotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

WaitableTimer* FindWaitableTimer(HANDLE hTimer) {
  for (const auto& t : s_waitableTimers)
    if (t.get() == hTimer) return t.get();
  return nullptr;
}

}  // namespace

HANDLE WINAPI CreateWaitableTimerExA(LPSECURITY_ATTRIBUTES lpTimerAttributes, LPCSTR lpTimerName,
                                     DWORD dwFlags, DWORD) {
  if (lpTimerAttributes || lpTimerName || (dwFlags & ~CREATE_WAITABLE_TIMER_HIGH_RESOLUTION)) {
    CoreFail(ERROR_INVALID_PARAMETER, "CreateWaitableTimerEx: only unnamed synchronization timers");
    return nullptr;
  }
  s_waitableTimers.push_back(std::make_unique<WaitableTimer>());
  return s_waitableTimers.back().get();
}

BOOL WINAPI SetWaitableTimer(HANDLE hTimer, const LARGE_INTEGER* lpDueTime, LONG lPeriod,
                             PTIMERAPCROUTINE pfnCompletionRoutine, LPVOID, BOOL) {
  WaitableTimer* timer = FindWaitableTimer(hTimer);
  if (!timer) {
    CoreFail(ERROR_INVALID_HANDLE, "SetWaitableTimer: %p is no timer", hTimer);
    return FALSE;
  }
  if (!lpDueTime || lpDueTime->QuadPart > 0 || lPeriod != 0 || pfnCompletionRoutine) {
    CoreFail(ERROR_INVALID_PARAMETER, "SetWaitableTimer: only a relative due time, once");
    return FALSE;
  }
  timer->set = true;
  timer->dueNs = MonotonicNs() + (-lpDueTime->QuadPart) * 100;
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  WaitableTimer* timer = FindWaitableTimer(hHandle);
  if (!timer) {
    CoreFail(ERROR_INVALID_HANDLE, "WaitForSingleObject: %p is no timer", hHandle);
    return WAIT_FAILED;
  }
  const int64_t kDayNs = 86400 * 1000000000LL;
  int64_t start = MonotonicNs();
  int64_t limit = dwMilliseconds == INFINITE ? INT64_MAX : start + dwMilliseconds * 1000000LL;
  for (int64_t now = start;; now = MonotonicNs()) {
    if (timer->set && now >= timer->dueNs) {
      timer->set = false;
      return WAIT_OBJECT_0;
    }
    if (now >= limit) return WAIT_TIMEOUT;
    // A timer never set is never signalled: an endless wait lasts forever.
    int64_t wait = std::min(limit, timer->set ? timer->dueNs : now + kDayNs) - now;
    struct timespec ts = {(time_t)(wait / 1000000000LL), (long)(wait % 1000000000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);  // EINTR: the loop goes on
  }
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
  auto it = std::find_if(s_waitableTimers.begin(), s_waitableTimers.end(),
                         [&](const auto& t) { return t.get() == hObject; });
  if (it == s_waitableTimers.end()) {
    CoreFail(ERROR_INVALID_HANDLE, "CloseHandle: %p is no handle", hObject);
    return FALSE;
  }
  s_waitableTimers.erase(it);
  return TRUE;
}
