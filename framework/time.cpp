// CTime: calendar seconds from the C runtime, split in local time.
#include "framework.h"

CTime CTime::GetCurrentTime() { return CTime(::time(nullptr)); }

struct tm CTime::GetLocalTm() const {
  // One thread only, so the runtime's shared buffer is safe to copy from.
  const struct tm* ptm = ::localtime(&m_time);
  struct tm result = {};
  if (ptm) result = *ptm;
  return result;
}

int CTime::GetHour() const { return GetLocalTm().tm_hour; }
int CTime::GetMinute() const { return GetLocalTm().tm_min; }
int CTime::GetSecond() const { return GetLocalTm().tm_sec; }
