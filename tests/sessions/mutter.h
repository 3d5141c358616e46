// A GNOME session's compositor for the tests: a headless mutter 43 of the
// caller's own with a virtual monitor, on a D-Bus session bus of its own,
// where it serves its idle monitor (org.gnome.Mutter.IdleMonitor) and
// takes input through its remote-desktop interface (mutterkey.py).
#ifndef VESMOR_MUTTER_H
#define VESMOR_MUTTER_H

#include <signal.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocks.h"
#include "process.h"
#include "sessionbus.h"

namespace harness {

class Mutter {
 public:
  Mutter(int width, int height) : m_session(false) {
    for (const auto& [program, package] :
         {std::pair{"/usr/bin/mutter", "mutter"}, std::pair{"/usr/bin/python3", "python3"}})
      if (std::string missing = Missing(program, package); !missing.empty())
        throw std::runtime_error(missing);
    if (system("/usr/bin/python3 -c 'import dbus; from gi.repository import GLib' 2>/dev/null"))
      throw std::runtime_error(
          "python3-dbus and python3-gi are not installed "
          "(scripts/setup test installs them)");
    Start(width, height);
  }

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
    std::vector<std::string> env = m_session.Env();
    env.insert(env.end(), {"WAYLAND_DISPLAY=wayland-vesmor", "TZ=UTC", "VESMOR_TRACE=1"});
    return env;
  }

  // A key pressed and released as the user's (the kernel's code); true
  // when sent.
  bool Key(int code) const {
    Process p({"/usr/bin/python3", VESMOR_MUTTERKEY, std::to_string(code)}, m_session.Env());
    return p.Wait(10000) == 0;
  }

  // Runs a session-bus client to its end; true when it succeeded.
  bool Run(const std::vector<std::string>& argv) const {
    Process p(argv, m_session.Env());
    return p.Wait(10000) == 0;
  }

 private:
  void Start(int width, int height) {
    m_mutter = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/mutter", "--headless", "--wayland", "--no-x11",
                                 "--wayland-display", "wayland-vesmor", "--virtual-monitor",
                                 std::to_string(width) + "x" + std::to_string(height)},
        m_session.Env());
    // Up once its idle monitor answers.
    if (!WaitFor(
            [&] {
              return std::filesystem::exists(m_session.Run() + "/wayland-vesmor") && IdleTime();
            },
            20000))
      throw std::runtime_error("mutter did not start: " + m_mutter->Stderr());
  }

  bool IdleTime() const {
    return Run({"/usr/bin/dbus-send", "--session", "--print-reply",
                "--dest=org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                "org.gnome.Mutter.IdleMonitor.GetIdletime"});
  }

  SessionBus m_session;
  std::unique_ptr<Process> m_mutter;
};

}  // namespace harness

#endif
