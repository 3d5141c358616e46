// The system time, and the lookup of optional kernel32 entry points that a
// Windows program makes before calling them.
#include <strings.h>
#include <time.h>

#include <cstring>

#include "x11_internal.h"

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

// The increment is the tick of the coarse clock that time() and the plain
// system time read; the kernel adjusts the clock itself.
BOOL WINAPI GetSystemTimeAdjustment(PDWORD lpTimeAdjustment, PDWORD lpTimeIncrement,
                                    PBOOL lpTimeAdjustmentDisabled) {
  struct timespec res;
  if (clock_getres(CLOCK_REALTIME_COARSE, &res) != 0) return FALSE;
  DWORD increment = (DWORD)((res.tv_sec * 1000000000LL + res.tv_nsec + 99) / 100);
  *lpTimeAdjustment = increment;
  *lpTimeIncrement = increment;
  *lpTimeAdjustmentDisabled = TRUE;
  return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (lpModuleName && strcasecmp(lpModuleName, "kernel32.dll") == 0) return (HMODULE)&s_kernel32;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (hModule == (HMODULE)&s_kernel32 && lpProcName &&
      strcmp(lpProcName, "GetSystemTimePreciseAsFileTime") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(GetSystemTimePreciseAsFileTime));
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}
