// A kiosk session for the tests: cage 0.1.4 with its kiosk program
// (weston-simple-shm), nested in a sway of the caller's own, so that its
// outputs are windows of sway's (side by side, at their size) and its input
// is sway's seat; read back with grim on cage's own socket. cage has no
// layer shell, and makes every fullscreen window as large as all its
// outputs together. The X display it keeps for Xwayland, which it leaves
// behind, goes with the object.
#ifndef VESMOR_CAGE_H
#define VESMOR_CAGE_H

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocks.h"
#include "image.h"
#include "process.h"
#include "sway.h"

namespace harness {

class Cage {
 public:
  // Outputs of width x height side by side, on a sway whose first output
  // holds them all.
  Cage(const Sway& sway, int outputs) : m_sway(sway) {
    for (const auto& [program, package] :
         {std::pair{"/usr/bin/cage", "cage"}, std::pair{"/usr/bin/weston-simple-shm", "weston"}})
      if (std::string missing = Missing(program, package); !missing.empty())
        throw std::runtime_error(missing);
    // Windows without borders: the outputs split sway's evenly.
    if (!sway.Msg("default_border none")) throw std::runtime_error("swaymsg failed");
    std::set<std::string> before = Sockets();
    std::vector<std::string> env = sway.Env();
    env.insert(env.end(), {"WLR_BACKENDS=wayland", "WLR_WL_OUTPUTS=" + std::to_string(outputs),
                           "WLR_RENDERER=pixman"});
    std::vector<std::string> argv = AsNobody({"/usr/bin/cage", "--", "/usr/bin/weston-simple-shm"});
    m_cage = std::make_unique<Process>(argv, env);
    if (!WaitFor(
            [&] {
              for (const std::string& name : Sockets())
                if (!before.count(name)) m_socket = name;
              return !m_socket.empty();
            },
            10000))
      throw std::runtime_error("cage did not start: " + m_cage->Stderr());
  }

  ~Cage() {
    kill(m_cage->Pid(), SIGTERM);
    m_cage->Wait(5000);
    // What it left, killed at a bad moment.
    RemoveOrphanedShm("wlroots-");
    // Its Xwayland's display, which it leaves behind: the lock names it.
    RemoveXDisplaysOf(m_cage->Pid());
  }

  // Kills it at once, as a crash would end it; stops it (it then accepts
  // connections and answers nothing), or lets it go on.
  void Kill() { kill(m_cage->Pid(), SIGKILL); }
  void Hold(bool held) { kill(m_cage->Pid(), held ? SIGSTOP : SIGCONT); }

  // A client's environment: cage, and nothing of X11.
  std::vector<std::string> Env() const {
    std::vector<std::string> env = m_sway.Env();
    for (std::string& v : env)
      if (v.rfind("WAYLAND_DISPLAY=", 0) == 0) v = "WAYLAND_DISPLAY=" + m_socket;
    return env;
  }

  // The area of cage's layout ("X,Y WxH") as it shows now; empty when it
  // cannot be read.
  Image Shot(const std::string& geometry) const {
    TempDir dir;
    std::string path = dir.Path() + "/shot.ppm";
    Process grim({"/usr/bin/grim", "-t", "ppm", "-g", geometry, path}, Env());
    if (grim.Wait(10000) != 0) return Image{};
    return Image::ReadPpm(path);
  }

 private:
  std::set<std::string> Sockets() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_sway.RunDir())) {
      std::string name = entry.path().filename();
      if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
        names.insert(name);
    }
    return names;
  }

  const Sway& m_sway;
  std::unique_ptr<Process> m_cage;
  std::string m_socket;
};

}  // namespace harness

#endif
