// A yardstick for the hosts' reset signal at start: a program linked with
// the C runtime alone that takes SIGUSR1 as its first statement, then
// waits for it. Only the dynamic loader's own moments come before.
#include <signal.h>
#include <unistd.h>

static void OnReset(int signal) { (void)signal; }

int main(void) {
  signal(SIGUSR1, OnReset);
  pause();
  return 0;
}
