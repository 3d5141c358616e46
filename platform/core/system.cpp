// The system time, and the lookup of optional kernel32 entry points that a
// Windows program makes before calling them.
#include <strings.h>
#include <time.h>

#include <cstring>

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
