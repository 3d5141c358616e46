// A second Wayland session for the tests: a headless weston (10 or 14) of the
// caller's own (pixman renderer, the desktop shell), which has no layer
// shell, so that the saver takes its fullscreen form on a real compositor.
// Its output is read with weston-screenshooter. weston sends its clients no
// input here (a headless weston has no seat devices, and offers no virtual
// ones).
#ifndef VESMOR_WESTON_H
#define VESMOR_WESTON_H

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocks.h"
#include "image.h"
#include "process.h"

namespace harness {

class Weston {
 public:
  Weston(int width, int height) {
    for (const char* program : {"/usr/bin/weston", "/usr/bin/weston-screenshooter"})
      if (std::string missing = Missing(program, "weston"); !missing.empty())
        throw std::runtime_error(missing);
    m_run = m_dir.Path() + "/run";
    mkdir(m_run.c_str(), 0700);
    // No panel: this weston 14 (headless, so with no seat) now and then
    // lays the fullscreen window out under its panel instead of over it,
    // 32 pixels down, once the panel is up before the window comes.
    std::ofstream(m_dir.Path() + "/weston.ini") << "[shell]\npanel-position=none\n";
    std::vector<std::string> argv = {"/usr/bin/weston", "--backend=headless-backend.so",
                                     "--config=" + m_dir.Path() + "/weston.ini", "--use-pixman",
                                     "--width=" + std::to_string(width),
                                     "--height=" + std::to_string(height),
                                     "--socket=wayland-vesmor", "--idle-time=0",
                                     // Lets the screenshooter read the output.
                                     "--debug"};
    std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_all);
    GiveToNobody(m_dir.Path());
    std::vector<std::string> env = BaseEnv();
    env.insert(env.end(), {"HOME=" + m_dir.Path(), "XDG_RUNTIME_DIR=" + m_run});
    m_weston = std::make_unique<Process>(AsNobody(argv), env);
    if (!WaitFor([&] { return std::filesystem::exists(m_run + "/wayland-vesmor"); }, 10000))
      throw std::runtime_error("weston did not start: " + m_weston->Stderr());
    // Its desktop up, as a saver finds it.
    if (!WaitFor(
            [&] {
              Image img = Shot();
              return img.width == width && img.height == height && img.At(0, 0) != 0 &&
                     img.At(width / 2, height / 2) != 0;
            },
            10000))
      throw std::runtime_error("weston's desktop never showed: " + m_weston->Stderr());
  }

  // A client's environment: the compositor, and nothing of X11.
  std::vector<std::string> Env() const {
    std::vector<std::string> env = BaseEnv();
    env.insert(env.end(), {"XDG_RUNTIME_DIR=" + m_run, "WAYLAND_DISPLAY=wayland-vesmor", "TZ=UTC",
                           "VESMOR_TRACE=1"});
    return env;
  }

  // The output as it shows now; empty when it cannot be read.
  Image Shot() const {
    for (const auto& entry : std::filesystem::directory_iterator(m_run))
      if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
    // It writes into the folder it runs in.
    Process p(AsNobody({"/usr/bin/env", "-C", m_run, "/usr/bin/weston-screenshooter"}), Env());
    if (p.Wait(10000) != 0) return Image{};
    for (const auto& entry : std::filesystem::directory_iterator(m_run))
      if (entry.path().extension() == ".png") return Image::ReadPng(entry.path());
    return Image{};
  }

  void Kill() { kill(m_weston->Pid(), SIGKILL); }
  // Stops it (it then accepts connections and answers nothing), or lets it
  // go on.
  void Hold(bool held) { kill(m_weston->Pid(), held ? SIGSTOP : SIGCONT); }

 private:
  TempDir m_dir;
  std::string m_run;
  std::unique_ptr<Process> m_weston;
};

}  // namespace harness

#endif
