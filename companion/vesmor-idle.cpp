// vesmor-idle: starts the saver once the user has been idle for the time
// given, where no idle daemon can (GNOME, whose compositor tells idle time
// only through org.gnome.Mutter.IdleMonitor on the session bus), and never
// while the session is locked. Elsewhere it asks the Wayland compositor
// (ext_idle_notifier_v1, or KDE's org_kde_kwin_idle) as an idle daemon
// would, so that no second daemon is needed. At the user's return the saver
// ends itself, or this program ends it where the input went elsewhere.
//   vesmor-idle [--timeout SECONDS] [--saver PROGRAM]
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ext-idle-notify-v1.h"
#include "idle.h"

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
  uint32_t activeWatch = 0;             // of the user's return, while a saver runs
  pid_t running = 0;                    // the saver started last, while it runs
  sd_event_source* saverEnd = nullptr;  // watches for its end, and reaps it
  // Without GNOME's idle monitor: the compositor's idle protocol.
  wl_display* display = nullptr;
  wl_seat* seat = nullptr;
  ext_idle_notifier_v1* notifier = nullptr;
  org_kde_kwin_idle* kdeIdle = nullptr;
};

// Whether the session is locked: gnome-shell's lock says so, else logind's
// hint for the session (a lock that is not GNOME's sets it). Where neither
// answers, nothing is known to be locked.
bool Locked(Companion& c) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int active = 0;
  int r = !c.bus ? -ENOTCONN
                 : sd_bus_call_method(c.bus, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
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

int OnActiveWatchAdded(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto* c = static_cast<Companion*>(data);
  if (!sd_bus_message_is_method_error(reply, nullptr))
    sd_bus_message_read(reply, "u", &c->activeWatch);
  return 0;
}

// gnome-shell's overview, open at login and whenever the user left it
// open, shows a new window as a thumbnail and takes the keys for its search:
// it is closed first, so that the saver is full screen and has the
// keyboard. Where nothing serves it (mutter alone), there is none to close.
void CloseOverview(Companion& c) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_set_property(c.bus, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell",
                      "OverviewActive", &error, "b", 0);
  sd_bus_error_free(&error);
}

void StartSaver(Companion& c) {
  if (c.running || Locked(c)) return;
  if (c.bus) CloseOverview(c);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  char* argv[] = {const_cast<char*>(c.saver.c_str()), nullptr};
  pid_t pid = 0;
  // A name without a slash is looked for in PATH, as a shell does.
  int r = posix_spawnp(&pid, c.saver.c_str(), nullptr, &attr, argv, environ);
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

// The user is back: the saver ends, wherever the input went (a window that
// kept the keyboard from it, a lock), so that no clock waits for a key of
// its own.
void EndSaver(Companion& c) {
  if (c.running) kill(c.running, SIGTERM);
}

int OnWatchFired(sd_bus_message* message, void* data, sd_bus_error*) {
  auto* c = static_cast<Companion*>(data);
  uint32_t id = 0;
  if (sd_bus_message_read(message, "u", &id) < 0) return 0;
  if (id == c->activeWatch) {
    c->activeWatch = 0;  // a user-active watch fires once
    EndSaver(*c);
  } else if (id == c->watch) {
    StartSaver(*c);
    // mutter tells the next activity once asked; the answer comes to the
    // loop.
    if (c->running && !c->activeWatch)
      sd_bus_call_method_async(c->bus, nullptr, kMonitor, kMonitorPath, kMonitor,
                               "AddUserActiveWatch", OnActiveWatchAdded, c, "");
  }
  return 0;
}

int OnIdleWatchAdded(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto* c = static_cast<Companion*>(data);
  if (!sd_bus_message_is_method_error(reply, nullptr)) sd_bus_message_read(reply, "u", &c->watch);
  return 0;
}

// mutter restarted (or another took its place): the watches went with the
// old one, so the idle time is watched again with the new one.
int OnMonitorOwner(sd_bus_message* message, void* data, sd_bus_error*) {
  auto* c = static_cast<Companion*>(data);
  const char *name = nullptr, *before = nullptr, *now = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &before, &now) < 0) return 0;
  c->watch = c->activeWatch = 0;
  if (now && *now)
    sd_bus_call_method_async(c->bus, nullptr, kMonitor, kMonitorPath, kMonitor, "AddIdleWatch",
                             OnIdleWatchAdded, c, "t", c->timeoutMs);
  return 0;
}

// GNOME's idle monitor, on the session bus: true when watched.
bool WatchMutter(Companion& c) {
  if (sd_bus_open_user(&c.bus) < 0) return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  bool watched = sd_bus_attach_event(c.bus, c.event, SD_EVENT_PRIORITY_NORMAL) >= 0 &&
                 sd_bus_match_signal(c.bus, nullptr, kMonitor, kMonitorPath, kMonitor, "WatchFired",
                                     OnWatchFired, &c) >= 0 &&
                 sd_bus_add_match(c.bus, nullptr,
                                  "type='signal',sender='org.freedesktop.DBus',"
                                  "member='NameOwnerChanged',arg0='org.gnome.Mutter.IdleMonitor'",
                                  OnMonitorOwner, &c) >= 0 &&
                 sd_bus_call_method(c.bus, kMonitor, kMonitorPath, kMonitor, "AddIdleWatch", &error,
                                    &reply, "t", c.timeoutMs) >= 0 &&
                 sd_bus_message_read(reply, "u", &c.watch) >= 0;
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  // The bus going (the session ends) ends the loop.
  if (watched) sd_bus_set_exit_on_disconnect(c.bus, 1);
  return watched;
}

// ---- the Wayland compositor's idle protocol

void OnIdled(void* data) { StartSaver(*static_cast<Companion*>(data)); }
void OnExtIdled(void* data, ext_idle_notification_v1*) { OnIdled(data); }
void OnExtResumed(void* data, ext_idle_notification_v1*) {
  EndSaver(*static_cast<Companion*>(data));
}
const ext_idle_notification_v1_listener kExtListener = {OnExtIdled, OnExtResumed};
void OnKdeIdle(void* data, org_kde_kwin_idle_timeout*) { OnIdled(data); }
void OnKdeResumed(void* data, org_kde_kwin_idle_timeout*) {
  EndSaver(*static_cast<Companion*>(data));
}
const org_kde_kwin_idle_timeout_listener kKdeListener = {OnKdeIdle, OnKdeResumed};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* c = static_cast<Companion*>(data);
  if (strcmp(interface, wl_seat_interface.name) == 0 && !c->seat)
    c->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
    c->notifier = static_cast<ext_idle_notifier_v1*>(
        wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
  else if (strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
    c->kdeIdle = static_cast<org_kde_kwin_idle*>(
        wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

int OnWayland(sd_event_source*, int, uint32_t, void* data) {
  auto* c = static_cast<Companion*>(data);
  // The compositor gone (the session ends) ends the loop.
  if (wl_display_dispatch(c->display) < 0 || wl_display_flush(c->display) < 0)
    sd_event_exit(c->event, 0);
  return 0;
}

// The compositor's idle protocol: true when watched.
bool WatchWayland(Companion& c) {
  c.display = wl_display_connect(nullptr);
  if (!c.display) return false;
  wl_registry* registry = wl_display_get_registry(c.display);
  wl_registry_add_listener(registry, &kRegistryListener, &c);
  if (wl_display_roundtrip(c.display) < 0 || !c.seat || (!c.notifier && !c.kdeIdle)) return false;
  if (c.notifier) {
    ext_idle_notification_v1* n =
        ext_idle_notifier_v1_get_idle_notification(c.notifier, (uint32_t)c.timeoutMs, c.seat);
    ext_idle_notification_v1_add_listener(n, &kExtListener, &c);
  } else {
    org_kde_kwin_idle_timeout* t =
        org_kde_kwin_idle_get_idle_timeout(c.kdeIdle, c.seat, (uint32_t)c.timeoutMs);
    org_kde_kwin_idle_timeout_add_listener(t, &kKdeListener, &c);
  }
  return wl_display_flush(c.display) >= 0 &&
         sd_event_add_io(c.event, nullptr, wl_display_get_fd(c.display), EPOLLIN, OnWayland, &c) >=
             0;
}

// Seconds as digits alone (no sign, no spaces), 1 to what mutter's and the
// Wayland protocols' millisecond counts hold.
bool ParseSeconds(const char* text, uint64_t* ms) {
  uint64_t seconds = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    seconds = seconds * 10 + (uint64_t)(*p - '0');
    if (seconds > INT_MAX / 1000) return false;
  }
  if (seconds < 1) return false;
  *ms = seconds * 1000;
  return true;
}

bool ParseArgs(int argc, char** argv, Companion& c) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--timeout" && i + 1 < argc) {
      if (!ParseSeconds(argv[++i], &c.timeoutMs)) {
        fprintf(stderr, "vesmor-idle: --timeout takes whole seconds, 1 to %d\n", INT_MAX / 1000);
        return false;
      }
    } else if (arg == "--saver" && i + 1 < argc) {
      c.saver = argv[++i];
    } else {
      fprintf(stderr, "usage: vesmor-idle [--timeout SECONDS] [--saver PROGRAM]\n");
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

// SIGTERM, SIGINT or SIGHUP: the program ends, and its saver with it, as
// nobody would end that one any more.
int OnEndSignal(sd_event_source* source, const struct signalfd_siginfo*, void* data) {
  EndSaver(*static_cast<Companion*>(data));
  return sd_event_exit(sd_event_source_get_event(source), 0);
}

// Waits a while for the saver told to end, then ends it for good.
void ReapSaver(Companion& c) {
  if (!c.running) return;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(c.running, nullptr, WNOHANG) != 0) return;
    usleep(10000);
  }
  kill(c.running, SIGKILL);
  waitpid(c.running, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  Companion c;
  if (!ParseArgs(argc, argv, c)) return 2;
  if (c.saver.empty()) c.saver = SaverBesideUs();
  // The event loop waits for the saver through SIGCHLD, which must be
  // blocked for that.
  sigset_t blocked;  // for the event loop; the saver starts with none blocked
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  if (sd_event_default(&c.event) < 0) return 1;
  if (!WatchMutter(c)) {
    c.bus = sd_bus_flush_close_unref(c.bus);
    if (!WatchWayland(c)) {
      fprintf(stderr,
              "vesmor-idle: no idle time to watch: neither GNOME's idle monitor on the session "
              "bus nor an idle protocol on the Wayland display\n");
      return 1;
    }
  }
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    sd_event_add_signal(c.event, nullptr, signal, OnEndSignal, &c);
  int r = sd_event_loop(c.event);
  ReapSaver(c);
  sd_event_source_unref(c.saverEnd);
  sd_bus_flush_close_unref(c.bus);
  if (c.display) wl_display_disconnect(c.display);
  sd_event_unref(c.event);
  return r < 0 ? 1 : 0;
}
