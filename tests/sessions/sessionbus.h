// A home, a runtime folder and a D-Bus session bus of a test's own, for a
// compositor that serves its interfaces there; all gone with the object.
// As root, for a session that runs as nobody, they are nobody's.
#ifndef VESMOR_SESSIONBUS_H
#define VESMOR_SESSIONBUS_H

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocks.h"
#include "process.h"

namespace harness {

class SessionBus {
 public:
  explicit SessionBus(bool asNobody) {
    if (std::string missing = Missing("/usr/bin/dbus-daemon", "dbus-daemon"); !missing.empty())
      throw std::runtime_error(missing);
    m_run = m_home.Path() + "/run";
    mkdir(m_run.c_str(), 0700);
    std::filesystem::permissions(m_home.Path(), std::filesystem::perms::owner_all);
    if (asNobody) GiveToNobody(m_home.Path());
    std::vector<std::string> argv = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=unix:path=" + m_run + "/bus"};
    m_bus = std::make_unique<Process>(asNobody ? AsNobody(argv) : argv, Env());
    if (!WaitFor([&] { return std::filesystem::exists(m_run + "/bus"); }, 10000))
      throw std::runtime_error("dbus-daemon did not start: " + m_bus->Stderr());
  }

  // The session's environment: HOME, XDG_RUNTIME_DIR and the bus.
  std::vector<std::string> Env() const {
    std::vector<std::string> env = BaseEnv();
    env.insert(env.end(), {"HOME=" + m_home.Path(), "XDG_RUNTIME_DIR=" + m_run,
                           "DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_run + "/bus"});
    return env;
  }
  // The bus's address, for a client to use as another bus (the system's).
  std::string Address() const { return "unix:path=" + m_run + "/bus"; }
  const std::string& Home() const { return m_home.Path(); }
  const std::string& Run() const { return m_run; }

 private:
  TempDir m_home;
  std::string m_run;
  std::unique_ptr<Process> m_bus;
};

}  // namespace harness

#endif
