// A headless labwc (0.8, Debian 13's) of the caller's own, a stacking
// wlroots compositor: its output sized with wlr-randr and read back with
// grim, the desktop drawn by swaybg, keys typed on wlseat's keyboard.
// labwc has no command to move a pointer.
#ifndef VESMOR_LABWC_H
#define VESMOR_LABWC_H

#include <linux/input-event-codes.h>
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
#include "sway.h"

namespace harness {

class Labwc {
 public:
  // Why it cannot run here ("" where it can).
  static std::string Unavailable() {
    if (std::filesystem::exists("/usr/bin/labwc")) return "";
    return "labwc is not installed (scripts/setup test installs it on Debian 13; Debian 12 has "
           "none)";
  }

  Labwc(int width, int height) {
    for (const auto& [program, package] :
         {std::pair{"/usr/bin/labwc", "labwc"}, std::pair{"/usr/bin/wlr-randr", "wlr-randr"},
          std::pair{"/usr/bin/grim", "grim"}, std::pair{"/usr/bin/swaybg", "swaybg"}})
      if (std::string missing = Missing(program, package); !missing.empty())
        throw std::runtime_error(missing);
    m_run = m_dir.Path() + "/run";
    mkdir(m_run.c_str(), 0700);
    // The desktop's colour as a tiled image: swaybg's solid colour is one
    // pixel scaled up, which labwc's pixman renderer blurs into a gradient.
    Image tile{8, 8, std::vector<uint32_t>(64, kDesktop)};
    std::string tilePath = m_dir.Path() + "/desktop.png";
    if (!tile.WritePng(tilePath)) throw std::runtime_error("cannot write " + tilePath);
    // Like sway, it runs as nobody when the tests are root, in a folder that
    // is its home and runtime directory.
    std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_all);
    GiveToNobody(m_dir.Path());
    std::vector<std::string> env = BaseEnv();
    env.insert(env.end(),
               {"HOME=" + m_dir.Path(), "XDG_RUNTIME_DIR=" + m_run, "WLR_BACKENDS=headless",
                "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
    m_labwc = std::make_unique<Process>(AsNobody({"/usr/bin/labwc"}), env);
    if (!WaitFor([&] { return std::filesystem::exists(m_run + "/wayland-0"); }, 10000))
      throw std::runtime_error("labwc did not start: " + m_labwc->Stderr());
    if (!WaitFor(
            [&] {
              return Run({"/usr/bin/wlr-randr", "--output", "HEADLESS-1", "--custom-mode",
                          std::to_string(width) + "x" + std::to_string(height)});
            },
            10000))
      throw std::runtime_error("labwc's output took no mode: " + m_labwc->Stderr());
    m_background = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/swaybg", "-i", tilePath, "-m", "tile"}, Env());
    m_keys = m_dir.Path() + "/keys";
    mkfifo(m_keys.c_str(), 0600);
    m_seat = std::make_unique<Process>(std::vector<std::string>{VESMOR_WLSEAT, m_keys}, Env());
    if (!WaitFor([&] { return m_seat->Stderr().find("ready") != std::string::npos; }, 10000))
      throw std::runtime_error("wlseat did not start: " + m_seat->Stderr());
    if (!WaitFor(
            [&] {
              Image img = Shot();
              return img.width == width && img.height == height && ShowsTheDesktop(img);
            },
            10000))
      throw std::runtime_error("labwc's desktop never showed: " + Describe(Shot()) + "\n" +
                               m_background->Stderr());
  }

  ~Labwc() {
    m_seat.reset();
    m_background.reset();
    pid_t pid = m_labwc->Pid();
    m_labwc.reset();
    // Its Xwayland's display, which it leaves behind when killed.
    RemoveXDisplaysOf(pid);
    // What a compositor killed at a bad moment left.
    RemoveOrphanedShm("wlroots-");
  }

  std::vector<std::string> Env() const {
    std::vector<std::string> env = BaseEnv();
    env.insert(env.end(), {"XDG_RUNTIME_DIR=" + m_run, "WAYLAND_DISPLAY=wayland-0", "TZ=UTC",
                           "VESMOR_TRACE=1"});
    return env;
  }

  bool Run(const std::vector<std::string>& argv) const {
    Process p(argv, Env());
    return p.Wait(10000) == 0;
  }

  // The output as it shows now; empty when it cannot be read.
  Image Shot(const std::string& output = "HEADLESS-1") const {
    std::string path = m_dir.Path() + "/shot.ppm";
    if (!Run({"/usr/bin/grim", "-t", "ppm", "-o", output, path})) return Image();
    return Image::ReadPpm(path);
  }

  // Types a key on wlseat's keyboard: A, unless Alt_L is named.
  bool Key(const std::string& name = "") const {
    if (!name.empty() && name != "Alt_L") return false;
    return WriteToFifo(m_keys, std::to_string(name.empty() ? KEY_A : KEY_LEFTALT) + "\n");
  }

  void Kill() { kill(m_labwc->Pid(), SIGKILL); }
  // Stops it (it then accepts connections and answers nothing), or lets it
  // go on.
  void Hold(bool held) { kill(m_labwc->Pid(), held ? SIGSTOP : SIGCONT); }

 private:
  TempDir m_dir;
  std::string m_run, m_keys;
  std::unique_ptr<Process> m_labwc, m_background, m_seat;
  OrphanReaper m_reaper;  // its helpers that outlive it
};

}  // namespace harness

#endif
