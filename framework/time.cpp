// CTime: calendar seconds from the C runtime, split in local time.
#include "framework.h"

CTime CTime::GetCurrentTime() { return CTime(::time(nullptr)); }

// Split by the system's own conversion, which holds every date the system
// clock can: the C runtime's localtime() on Windows stops at the end of the
// year 3000.
SYSTEMTIME CTime::GetLocalTm() const {
  // Seconds since 1970 as 100 ns intervals since 1601, the system's epoch.
  ULONGLONG ullTime = (ULONGLONG)((long long)m_time * 10000000LL + 116444736000000000LL);
  FILETIME ft = {(DWORD)ullTime, (DWORD)(ullTime >> 32)};
  SYSTEMTIME stUniversal = {}, stLocal = {};
  if (!::FileTimeToSystemTime(&ft, &stUniversal) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &stUniversal, &stLocal))
    return SYSTEMTIME{};
  return stLocal;
}

int CTime::GetHour() const { return GetLocalTm().wHour; }
int CTime::GetMinute() const { return GetLocalTm().wMinute; }
int CTime::GetSecond() const { return GetLocalTm().wSecond; }
