// The program's entry on Linux, linked with the C runtime alone. A host may
// send its reset signal (SIGUSR1) as soon as it has started the program,
// and its default action ends a process; loading the window systems' and
// OpenGL's libraries takes milliseconds. So the signal is held first, the
// program (libvesmor.so, with those libraries) is loaded after, and its
// entry takes the signal and lets a held one in.
#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// The program beside this file (a build folder), else where the install
// puts it relative to this file's folder (VESMOR_PROGRAM_DIR).
static void* LoadProgram(void) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  char* slash = n > 0 && n < (ssize_t)sizeof path ? memrchr(path, '/', (size_t)n) : NULL;
  if (!slash) return NULL;
  const char* const places[] = {"/libvesmor.so", "/" VESMOR_PROGRAM_DIR "/libvesmor.so"};
  void* program = NULL;
  for (size_t i = 0; i < sizeof places / sizeof *places && !program; ++i)
    if (snprintf(slash, sizeof path - (size_t)(slash - path), "%s", places[i]) <
        (int)(sizeof path - (size_t)(slash - path)))
      program = dlopen(path, RTLD_NOW);
  return program;
}

int main(int argc, char** argv) {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGUSR1);
  sigprocmask(SIG_BLOCK, &held, NULL);
  void* program = LoadProgram();
  int (*entry)(int, char**) = NULL;
  if (program) *(void**)&entry = dlsym(program, "VesmorMain");
  if (!entry) {
    const char* why = dlerror();
    fprintf(stderr, "vesmor: cannot load the program: %s\n", why ? why : "not found");
    return 1;
  }
  return entry(argc, argv);
}
