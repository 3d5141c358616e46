// vesmor-idle: starts the saver once the user has been idle for the time
// given, where no idle daemon can (GNOME, whose compositor tells idle time
// only through org.gnome.Mutter.IdleMonitor on the session bus), and never
// while the session is locked. The saver ends itself at the user's return.
//   vesmor-idle [--timeout SECONDS] [--saver PROGRAM]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

const char* const kMonitor = "org.gnome.Mutter.IdleMonitor";
const char* const kMonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";

struct Companion {
  std::string saver;
  uint64_t timeoutMs = 300000;
  sd_bus* bus = nullptr;
  sd_event* event = nullptr;
  uint32_t watch = 0;                   // mutter's id of our idle watch
  pid_t running = 0;                    // the saver started last, while it runs
  sd_event_source* saverEnd = nullptr;  // watches for its end, and reaps it
  sigset_t blocked{};                   // SIGCHLD, for the event loop; not for the saver
};

// Whether the session is locked: gnome-shell's lock says so, else logind's
// hint for the session (a lock that is not GNOME's sets it). Where neither
// answers, nothing is known to be locked.
bool Locked(Companion& c) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int active = 0;
  int r = sd_bus_call_method(c.bus, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
                             "org.gnome.ScreenSaver", "GetActive", &error, &reply, "");
  if (r >= 0) r = sd_bus_message_read(reply, "b", &active);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (r >= 0) return active != 0;
  sd_bus* system = nullptr;
  int hint = 0;
  if (sd_bus_open_system(&system) >= 0) {
    // "auto": the caller's session, or the user's graphical one for a user
    // service, which is in none.
    r = sd_bus_get_property_trivial(
        system, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
        "org.freedesktop.login1.Session", "LockedHint", &error, 'b', &hint);
    sd_bus_error_free(&error);
    sd_bus_unref(system);
    if (r >= 0) return hint != 0;
  }
  return false;
}

int OnSaverEnded(sd_event_source*, const siginfo_t*, void* data) {
  static_cast<Companion*>(data)->running = 0;  // the loop reaps it
  return 0;
}

void StartSaver(Companion& c) {
  if (c.running || Locked(c)) return;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  char* argv[] = {const_cast<char*>(c.saver.c_str()), nullptr};
  pid_t pid = 0;
  int r = posix_spawn(&pid, c.saver.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (r != 0) {
    fprintf(stderr, "vesmor-idle: cannot start %s: %s\n", c.saver.c_str(), strerror(r));
    return;
  }
  c.running = pid;
  c.saverEnd = sd_event_source_unref(c.saverEnd);  // the last one's, long dispatched
  if (sd_event_add_child(c.event, &c.saverEnd, pid, WEXITED, OnSaverEnded, &c) < 0) {
    // Not watched: reaped once it ends, and never started twice meanwhile.
    waitpid(pid, nullptr, 0);
    c.running = 0;
  }
}

int OnWatchFired(sd_bus_message* message, void* data, sd_bus_error*) {
  auto* c = static_cast<Companion*>(data);
  uint32_t id = 0;
  if (sd_bus_message_read(message, "u", &id) >= 0 && id == c->watch) StartSaver(*c);
  return 0;
}

bool ParseArgs(int argc, char** argv, Companion& c) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--timeout" && i + 1 < argc) {
      char* end = nullptr;
      long seconds = strtol(argv[++i], &end, 10);
      if (*end != '\0' || end == argv[i] || seconds < 1 || seconds > INT_MAX / 1000) return false;
      c.timeoutMs = (uint64_t)seconds * 1000;
    } else if (arg == "--saver" && i + 1 < argc) {
      c.saver = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

// The saver installed beside this program.
std::string SaverBesideUs() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "/usr/bin/vesmor.scr";
  path[n] = '\0';
  std::string dir(path);
  return dir.substr(0, dir.rfind('/') + 1) + "vesmor.scr";
}

}  // namespace

int main(int argc, char** argv) {
  Companion c;
  if (!ParseArgs(argc, argv, c)) {
    fprintf(stderr, "usage: vesmor-idle [--timeout SECONDS] [--saver PROGRAM]\n");
    return 2;
  }
  if (c.saver.empty()) c.saver = SaverBesideUs();
  // The event loop waits for the saver through SIGCHLD, which must be
  // blocked for that.
  sigemptyset(&c.blocked);
  sigaddset(&c.blocked, SIGCHLD);
  sigprocmask(SIG_BLOCK, &c.blocked, nullptr);
  if (sd_event_default(&c.event) < 0 || sd_bus_open_user(&c.bus) < 0 ||
      sd_bus_attach_event(c.bus, c.event, SD_EVENT_PRIORITY_NORMAL) < 0) {
    fprintf(stderr, "vesmor-idle: no session bus\n");
    return 1;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  if (sd_bus_match_signal(c.bus, nullptr, kMonitor, kMonitorPath, kMonitor, "WatchFired",
                          OnWatchFired, &c) < 0 ||
      sd_bus_call_method(c.bus, kMonitor, kMonitorPath, kMonitor, "AddIdleWatch", &error, &reply,
                         "t", c.timeoutMs) < 0 ||
      sd_bus_message_read(reply, "u", &c.watch) < 0) {
    fprintf(stderr,
            "vesmor-idle: no idle monitor on the session bus (%s): GNOME's tells idle time\n",
            error.message ? error.message : "no answer");
    return 1;
  }
  sd_bus_message_unref(reply);
  // SIGTERM and SIGINT end the loop, and with it the program; a saver it
  // started goes on to its own end.
  sigaddset(&c.blocked, SIGTERM);
  sigaddset(&c.blocked, SIGINT);
  sigprocmask(SIG_BLOCK, &c.blocked, nullptr);
  sd_event_add_signal(c.event, nullptr, SIGTERM, nullptr, nullptr);
  sd_event_add_signal(c.event, nullptr, SIGINT, nullptr, nullptr);
  // The bus going (the session ends) ends the loop too.
  sd_bus_set_exit_on_disconnect(c.bus, 1);
  int r = sd_event_loop(c.event);
  sd_event_source_unref(c.saverEnd);
  sd_bus_flush_close_unref(c.bus);
  sd_event_unref(c.event);
  return r < 0 ? 1 : 0;
}
