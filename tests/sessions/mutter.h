// A GNOME session's compositor for the tests: a headless mutter (43, 48)
// of the caller's own with a virtual monitor, on a D-Bus session bus of its
// own, where it serves its idle monitor (org.gnome.Mutter.IdleMonitor) and
// takes input through its remote-desktop interface (mutterkey.py's
// keyboard); or
// gnome-shell, mutter with GNOME's shell, on a second bus of its own as the
// system's (it will not start without one; nothing answers there for
// logind, and it does without), its screen read with gnomeshot.py.
#ifndef VESMOR_MUTTER_H
#define VESMOR_MUTTER_H

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
    Start(width, height);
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
  bool Key(int code) const {
    // Without waiting for a reader: none, if mutterkey is gone.
    int fifo = open(m_keys.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) return false;
    std::string line = std::to_string(code) + "\n";
    bool written = write(fifo, line.data(), line.size()) == (ssize_t)line.size();
    close(fifo);
    return written;
  }

  // gnome-shell's screen as it shows now; empty when it cannot be read.
  Image Shot() const {
    std::string path = m_session.Home() + "/shot.png";
    std::filesystem::remove(path);
    if (!Run({"/usr/bin/python3", VESMOR_GNOMESHOT, path})) return Image();
    return Image::ReadPng(path);
  }

  // Closes gnome-shell's overview, as a user does; true when it is closed.
  bool CloseOverview() const {
    return Run({"/usr/bin/python3", "-c",
                "import dbus\n"
                "shell = dbus.SessionBus().get_object('org.gnome.Shell', '/org/gnome/Shell')\n"
                "shell.Set('org.gnome.Shell', 'OverviewActive', False,\n"
                "    dbus_interface='org.freedesktop.DBus.Properties')"}) &&
           WaitFor([&] { return !OverviewActive(); }, 5000);
  }

  // Whether gnome-shell's overview is open; false where it cannot tell.
  bool OverviewActive() const {
    return Run({"/usr/bin/python3", "-c",
                "import dbus, sys\n"
                "shell = dbus.SessionBus().get_object('org.gnome.Shell', '/org/gnome/Shell')\n"
                "sys.exit(0 if shell.Get('org.gnome.Shell', 'OverviewActive',\n"
                "    dbus_interface='org.freedesktop.DBus.Properties') else 1)"});
  }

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
  std::string m_program;
  std::unique_ptr<Process> m_mutter;
  std::string m_keys = m_session.Home() + "/keys";  // mutterkey's FIFO
  std::unique_ptr<Process> m_keyboard;
};

}  // namespace harness

#endif
