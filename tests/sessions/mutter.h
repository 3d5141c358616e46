// A GNOME session's compositor for the tests: a headless mutter (43, 48)
// of the caller's own with a virtual monitor, on a D-Bus session bus of its
// own, where it serves its idle monitor (org.gnome.Mutter.IdleMonitor) and
// takes input through its remote-desktop interface (mutterkey.py's
// keyboard); or
// gnome-shell, mutter with GNOME's shell, on a second bus of its own as the
// system's (it will not start without one; nothing answers there for
// logind, and it does without) with a display manager's stand-in there
// (gnomedm.py) so that it can lock, its screen read with gnomeshot.py.
#ifndef VESMOR_MUTTER_H
#define VESMOR_MUTTER_H

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocks.h"
#include "image.h"
#include "process.h"
#include "sessionbus.h"

namespace harness {

class Mutter {
 public:
  // Why gnome-shell cannot run here ("" where it can).
  static std::string ShellUnavailable() { return Missing("/usr/bin/gnome-shell", "gnome-shell"); }
  // Why its own lock cannot be tested here ("" where it can): gnome-shell
  // 43's lock asks the display manager for a reauthentication channel at
  // once, again and again, which the stand-in does not give; 48's waits for
  // the user.
  static std::string ShellLockUnavailable() {
    if (std::string why = ShellUnavailable(); !why.empty()) return why;
    int major = 0;
    if (FILE* p = popen("/usr/bin/gnome-shell --version 2>/dev/null", "r")) {
      if (fscanf(p, "GNOME Shell %d", &major) != 1) major = 0;
      pclose(p);
    }
    return major >= 48 ? ""
                       : "gnome-shell " + std::to_string(major) +
                             "'s lock needs a real display manager (48's does not)";
  }

  Mutter(int width, int height, bool shell = false) : m_session(false) {
    mkfifo(m_keys.c_str(), 0600);
    m_program = shell ? "/usr/bin/gnome-shell" : "/usr/bin/mutter";
    if (shell) m_system = std::make_unique<SessionBus>(false);
    for (const auto& [program, package] :
         {std::pair{m_program.c_str(), shell ? "gnome-shell" : "mutter"},
          std::pair{"/usr/bin/python3", "python3"}})
      if (std::string missing = Missing(program, package); !missing.empty())
        throw std::runtime_error(missing);
    if (system("/usr/bin/python3 -c 'import dbus; from gi.repository import GLib' 2>/dev/null"))
      throw std::runtime_error(
          "python3-dbus and python3-gi are not installed "
          "(scripts/setup test installs them)");
    if (shell) {
      // gnome-shell locks only where a display manager answers.
      m_displayManager = std::make_unique<Process>(
          std::vector<std::string>{"/usr/bin/python3", VESMOR_GNOMEDM}, SessionEnv());
      if (!WaitFor([&] { return m_displayManager->Stderr().find("ready") != std::string::npos; },
                   10000))
        throw std::runtime_error("gnomedm did not start: " + m_displayManager->Stderr());
    }
    Start(width, height);
  }

  // Locks the session through its lock service (org.gnome.ScreenSaver:
  // gnome-shell's own, or gnomelock.py beside mutter), or unlocks it (as
  // the unlock dialog does once the user is known); true when it took the
  // call. (SetActive(true) only blanks gnome-shell's screen, for as long as
  // nobody types.)
  bool Lock(bool locked) const {
    std::vector<std::string> argv = {"/usr/bin/dbus-send", "--session", "--print-reply",
                                     "--dest=org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"};
    if (locked) {
      argv.push_back("org.gnome.ScreenSaver.Lock");
    } else {
      argv.insert(argv.end(), {"org.gnome.ScreenSaver.SetActive", "boolean:false"});
    }
    return Run(argv);
  }
  // Whether the lock service says the session is locked.
  bool Locked() const {
    return Python(
        "import dbus, sys\n"
        "lock = dbus.SessionBus().get_object('org.gnome.ScreenSaver', "
        "'/org/gnome/ScreenSaver')\n"
        "sys.exit(0 if lock.GetActive(dbus_interface='org.gnome.ScreenSaver') else 1)");
  }

  // Killed at once, as a crash would end it.
  void Kill() { kill(m_mutter->Pid(), SIGKILL); }

  // Killed (SIGKILL) and started again on the same bus, as a crash and the
  // session's restart of it do.
  void Restart(int width, int height) {
    kill(m_mutter->Pid(), SIGKILL);
    m_mutter->Wait(5000);
    std::filesystem::remove(m_session.Run() + "/wayland-vesmor");
    std::filesystem::remove(m_session.Run() + "/wayland-vesmor.lock");
    Start(width, height);
  }

  // A client's environment: the compositor and the session bus, nothing of
  // X11.
  std::vector<std::string> Env() const {
    std::vector<std::string> env = SessionEnv();
    env.insert(env.end(), {"WAYLAND_DISPLAY=wayland-vesmor", "TZ=UTC", "VESMOR_TRACE=1"});
    return env;
  }

  // A key pressed and released as the user's (the kernel's code), on the
  // keyboard mutterkey holds; true when sent.
  bool Key(int code) const { return WriteToFifo(m_keys, std::to_string(code) + "\n"); }

  // gnome-shell's screen as it shows now; empty when it cannot be read.
  Image Shot() const {
    std::string path = m_session.Home() + "/shot.png";
    std::filesystem::remove(path);
    if (!Run({"/usr/bin/python3", VESMOR_GNOMESHOT, path})) return Image();
    return Image::ReadPng(path);
  }

  // Closes gnome-shell's overview, as a user does; true when it is closed.
  bool CloseOverview() const {
    return Python(
               "import dbus\n"
               "shell = dbus.SessionBus().get_object('org.gnome.Shell', '/org/gnome/Shell')\n"
               "shell.Set('org.gnome.Shell', 'OverviewActive', False,\n"
               "    dbus_interface='org.freedesktop.DBus.Properties')") &&
           WaitFor([&] { return !OverviewActive(); }, 5000);
  }

  // Whether the user has been idle for the time, as mutter's idle monitor
  // tells.
  bool IdleFor(int ms) const {
    return Python(
        "import dbus, sys\n"
        "monitor = dbus.SessionBus().get_object('org.gnome.Mutter.IdleMonitor', "
        "'/org/gnome/Mutter/IdleMonitor/Core')\n"
        "sys.exit(0 if monitor.GetIdletime(dbus_interface="
        "'org.gnome.Mutter.IdleMonitor') >= " +
        std::to_string(ms) + " else 1)");
  }

  // Whether gnome-shell's overview is open; false where it cannot tell.
  bool OverviewActive() const {
    return Python(
        "import dbus, sys\n"
        "shell = dbus.SessionBus().get_object('org.gnome.Shell', '/org/gnome/Shell')\n"
        "sys.exit(0 if shell.Get('org.gnome.Shell', 'OverviewActive',\n"
        "    dbus_interface='org.freedesktop.DBus.Properties') else 1)");
  }

  // Runs Python code (with dbus) on the session's buses; true when it
  // exited with 0.
  bool Python(const std::string& code) const { return Run({"/usr/bin/python3", "-c", code}); }

  // Runs a session-bus client to its end; true when it succeeded.
  bool Run(const std::vector<std::string>& argv) const {
    Process p(argv, SessionEnv());
    return p.Wait(10000) == 0;
  }

 private:
  void Start(int width, int height) {
    m_keyboard.reset();
    m_mutter = std::make_unique<Process>(
        std::vector<std::string>{m_program, "--headless", "--wayland", "--no-x11",
                                 "--wayland-display", "wayland-vesmor", "--virtual-monitor",
                                 std::to_string(width) + "x" + std::to_string(height)},
        SessionEnv());
    // Up once its idle monitor answers.
    if (!WaitFor(
            [&] {
              return std::filesystem::exists(m_session.Run() + "/wayland-vesmor") && IdleTime();
            },
            20000))
      throw std::runtime_error(m_program + " did not start: " + m_mutter->Stderr());
    // gnome-shell's own services come later, its lock's last (which its
    // org.gnome.ScreenSaver, a service of its own started on demand, asks).
    auto shellUp = [&] {
      return Python(
          "import dbus, sys\n"
          "bus = dbus.SessionBus()\n"
          "sys.exit(0 if bus.name_has_owner('org.gnome.Shell') and "
          "(bus.name_has_owner('org.gnome.Shell.ScreenShield') or "
          "bus.name_has_owner('org.gnome.ScreenSaver')) else 1)");
    };
    if (m_system && !WaitFor(shellUp, 20000))
      throw std::runtime_error("gnome-shell's lock did not come: " + m_mutter->Stderr());
    m_keyboard = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/python3", VESMOR_MUTTERKEY, m_keys}, SessionEnv());
    if (!WaitFor([&] { return m_keyboard->Stderr().find("ready") != std::string::npos; }, 10000))
      throw std::runtime_error("mutterkey did not start: " + m_keyboard->Stderr());
  }

  bool IdleTime() const {
    return Run({"/usr/bin/dbus-send", "--session", "--print-reply",
                "--dest=org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                "org.gnome.Mutter.IdleMonitor.GetIdletime"});
  }

  // The session bus's environment, and the second bus as the system's.
  std::vector<std::string> SessionEnv() const {
    std::vector<std::string> env = m_session.Env();
    if (m_system) env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + m_system->Address());
    return env;
  }

  // First, so that it is there before the buses and gone after them: what
  // they start for gnome-shell (dconf, its JavaScript services) comes to
  // it, and ends with it.
  OrphanReaper m_reaper;
  SessionBus m_session;
  std::unique_ptr<SessionBus> m_system;
  std::unique_ptr<Process> m_displayManager;  // gnomedm.py, on the system's bus
  std::string m_program;
  std::unique_ptr<Process> m_mutter;
  std::string m_keys = m_session.Home() + "/keys";  // mutterkey's FIFO
  std::unique_ptr<Process> m_keyboard;
};

}  // namespace harness

#endif
