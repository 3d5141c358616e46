// The last error, the trace, and the process arguments.
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"

// On Windows the C runtime defines these and fills them before WinMain. Here
// the library defines them, so that programs linking it without a process
// entry of a backend's (the in-process tests) link too.
int __argc = 0;
char** __argv = nullptr;

namespace {

struct ErrorState {
  DWORD lastError = 0;
  int trace = -1;  // -1 until VESMOR_TRACE is read
};
ErrorState s;

void WriteTrace(const char* format, va_list args) {
  char line[512];
  vsnprintf(line, sizeof line, format, args);
  fprintf(stderr, "vesmor: %s\n", line);
}

}  // namespace

bool CoreTracing() {
  if (s.trace < 0) {
    const char* v = getenv("VESMOR_TRACE");
    s.trace = v && strcmp(v, "1") == 0;
  }
  return s.trace != 0;
}

void CoreTrace(const char* format, ...) {
  if (!CoreTracing()) return;
  va_list args;
  va_start(args, format);
  WriteTrace(format, args);
  va_end(args);
}

void CoreFail(DWORD error, const char* format, ...) {
  s.lastError = error;
  if (!CoreTracing()) return;
  va_list args;
  va_start(args, format);
  WriteTrace(format, args);
  va_end(args);
}

void CoreConnectionLost(const char* windowSystem) {
  if (CoreTracing()) {
    // write() alone: this may run in a signal handler.
    const char* parts[] = {"vesmor: the ", windowSystem, " connection was lost\n"};
    for (const char* part : parts) {
      size_t length = 0;
      while (part[length]) ++length;
      ssize_t n = write(STDERR_FILENO, part, length);
      (void)n;
    }
  }
  _exit(1);
}

int64_t CoreNowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

DWORD WINAPI GetLastError(void) { return s.lastError; }
void WINAPI SetLastError(DWORD dwErrCode) { s.lastError = dwErrCode; }
