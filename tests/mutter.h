// A GNOME session's compositor for the tests: a headless mutter 43 of the
// caller's own with a virtual monitor, on a D-Bus session bus of its own,
// where it serves its idle monitor (org.gnome.Mutter.IdleMonitor) and
// takes input through its remote-desktop interface (mutterkey.py).
#ifndef VESMOR_MUTTER_H
#define VESMOR_MUTTER_H

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.h"

namespace harness {

class Mutter {
 public:
  Mutter(int width, int height) {
    for (const auto& [program, package] :
         {std::pair{"/usr/bin/mutter", "mutter"}, std::pair{"/usr/bin/dbus-daemon", "dbus-daemon"},
          std::pair{"/usr/bin/python3", "python3"}})
      if (std::string missing = Missing(program, package); !missing.empty())
        throw std::runtime_error(missing);
    if (system("/usr/bin/python3 -c 'import dbus; from gi.repository import GLib' 2>/dev/null"))
      throw std::runtime_error(
          "python3-dbus and python3-gi are not installed "
          "(scripts/setup test installs them)");
    m_run = m_dir.Path() + "/run";
    mkdir(m_run.c_str(), 0700);
    m_bus = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--address=unix:path=" + m_run + "/bus"},
        SessionEnv());
    if (!WaitFor([&] { return std::filesystem::exists(m_run + "/bus"); }, 10000))
      throw std::runtime_error("dbus-daemon did not start: " + m_bus->Stderr());
    m_mutter = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/mutter", "--headless", "--wayland", "--no-x11",
                                 "--wayland-display", "wayland-vesmor", "--virtual-monitor",
                                 std::to_string(width) + "x" + std::to_string(height)},
        SessionEnv());
    // Up once its idle monitor answers.
    if (!WaitFor([&] { return std::filesystem::exists(m_run + "/wayland-vesmor") && IdleTime(); },
                 20000))
      throw std::runtime_error("mutter did not start: " + m_mutter->Stderr());
  }

  ~Mutter() {
    m_mutter.reset();
    m_bus.reset();
  }

  // A client's environment: the compositor and the session bus, nothing of
  // X11.
  std::vector<std::string> Env() const {
    std::vector<std::string> env = SessionEnv();
    env.insert(env.end(), {"WAYLAND_DISPLAY=wayland-vesmor", "TZ=UTC", "VESMOR_TRACE=1"});
    return env;
  }

  // A key pressed and released as the user's (the kernel's code); true
  // when sent.
  bool Key(int code) const {
    Process p({"/usr/bin/python3", VESMOR_MUTTERKEY, std::to_string(code)}, SessionEnv());
    return p.Wait(10000) == 0;
  }

  // Runs a session-bus client to its end; true when it succeeded.
  bool Run(const std::vector<std::string>& argv) const {
    Process p(argv, SessionEnv());
    return p.Wait(10000) == 0;
  }

 private:
  bool IdleTime() const {
    return Run({"/usr/bin/dbus-send", "--session", "--print-reply",
                "--dest=org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                "org.gnome.Mutter.IdleMonitor.GetIdletime"});
  }

  std::vector<std::string> SessionEnv() const {
    std::vector<std::string> env = BaseEnv();
    env.insert(env.end(), {"HOME=" + m_dir.Path(), "XDG_RUNTIME_DIR=" + m_run,
                           "DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_run + "/bus"});
    return env;
  }

  TempDir m_dir;
  std::string m_run;
  std::unique_ptr<Process> m_bus, m_mutter;
};

}  // namespace harness

#endif
