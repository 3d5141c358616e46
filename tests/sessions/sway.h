// A Wayland session for tests and the benchmark: a headless sway of the
// caller's own, its outputs read back with grim, input through wlseat,
// swaymsg and wtype.
#ifndef VESMOR_SWAY_H
#define VESMOR_SWAY_H

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocks.h"
#include "image.h"
#include "process.h"

namespace harness {

// What the desktop shows where no surface is: set in sway's configuration
// (swaybg draws it), as sway's own background is grey in some versions and
// black in others, and black would hide a black surface left behind.
inline constexpr uint32_t kDesktop = 0x3f3f3f;

// The desktop, where the only other pixels are the cursor's: at most a
// 64 x 64 box of them (no window of the saver is that small).
inline bool ShowsTheDesktop(const Image& img) {
  int left = img.width, top = img.height, right = -1, bottom = -1;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.At(x, y) != kDesktop) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return !img.pixels.empty() && right - left < 64 && bottom - top < 64;
}

// A headless sway with its first output at the size given, its pointer's
// arrow clear unless asked for. sway will not run as root: as root, it
// runs as nobody, in a folder of the test's that is its home and runtime
// directory. The seat gets a pointer and a
// keyboard (wlseat), which a headless sway has not, so that its clients
// hear input at all.
class Sway {
 public:
  Sway(int width, int height, bool showsPointer = false) {
    for (const auto& [program, package] :
         {std::pair{"/usr/bin/sway", "sway"}, std::pair{"/usr/bin/swaymsg", "sway"},
          std::pair{"/usr/bin/grim", "grim"}, std::pair{"/usr/bin/wtype", "wtype"},
          std::pair{"/usr/bin/swayidle", "swayidle"}, std::pair{"/usr/bin/swaybg", "swaybg"}})
      if (std::string missing = Missing(program, package); !missing.empty())
        throw std::runtime_error(missing);
    m_run = m_dir.Path() + "/run";
    mkdir(m_run.c_str(), 0700);
    std::ofstream(m_dir.Path() + "/config")
        << "xwayland disable\n"
        // A window asking for the keyboard (xdg-activation) gets it, where
        // sway's default only marks it urgent.
        << "focus_on_window_activation focus\n"
        << "output * bg #3f3f3f solid_color\n"
        << "output HEADLESS-1 mode " << width << "x" << height << " pos 0 0\n";
    // An arrow that shows nothing, unless a test is to see the pointer:
    // sway 1.8 and later tell a surface that maps under a resting pointer
    // nothing of it until it moves, so no client can hide the arrow before
    // then, and it would stay drawn over what tests read.
    if (!showsPointer) ClearCursorTheme(m_dir.Path() + "/.icons/default/cursors");
    std::vector<std::string> argv = {"/usr/bin/sway", "-c", m_dir.Path() + "/config"};
    // sway's debug log, printed with a failure.
    if (getenv("VESMOR_SWAY_DEBUG")) argv.push_back("-d");
    std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_all);
    GiveToNobody(m_dir.Path());
    std::vector<std::string> env = BaseEnv();
    env.insert(env.end(), {"HOME=" + m_dir.Path(), "XDG_RUNTIME_DIR=" + m_run,
                           "XCURSOR_THEME=default", "XCURSOR_SIZE=24", "WLR_BACKENDS=headless",
                           "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
    m_sway = std::make_unique<Process>(AsNobody(argv), env);
    if (!WaitFor([&] { return FindSockets(); }, 10000))
      throw std::runtime_error("sway did not start: " + m_sway->Stderr());
    m_keys = m_dir.Path() + "/keys";
    mkfifo(m_keys.c_str(), 0600);
    m_seat = std::make_unique<Process>(std::vector<std::string>{VESMOR_WLSEAT, m_keys}, Env());
    if (!WaitFor([&] { return m_seat->Stderr().find("ready") != std::string::npos; }, 10000))
      throw std::runtime_error("wlseat did not start: " + m_seat->Stderr());
    if (!WaitFor([&] { return ShowsTheDesktop(Shot("HEADLESS-1")); }, 10000))
      throw std::runtime_error("sway's desktop never showed its colour: " + m_sway->Stderr());
  }

  ~Sway() {
    m_relay.reset();
    m_seat.reset();
    m_sway.reset();
    // What a compositor killed at a bad moment left.
    RemoveOrphanedShm("wlroots-");
  }

  // A client's environment: the compositor, and nothing of X11.
  std::vector<std::string> Env() const {
    std::vector<std::string> env = BaseEnv();
    env.insert(env.end(), {"XDG_RUNTIME_DIR=" + m_run, "WAYLAND_DISPLAY=" + m_socket,
                           "SWAYSOCK=" + m_ipc, "TZ=UTC", "VESMOR_TRACE=1"});
    return env;
  }

  // Runs a client tool to its end; true when it succeeded.
  bool Run(std::vector<std::string> argv) const {
    Process p(argv, Env());
    return p.Wait(10000) == 0;
  }
  bool Msg(const std::string& command) const { return Run({"/usr/bin/swaymsg", "-q", command}); }
  // Plugs in the next headless output (HEADLESS-2 first), of the size, at
  // the place in the layout.
  bool AddOutput(int width, int height, int x, int y = 0) {
    return Msg("create_output") && Msg("output HEADLESS-" + std::to_string(++m_outputs) + " mode " +
                                       std::to_string(width) + "x" + std::to_string(height) +
                                       " pos " + std::to_string(x) + " " + std::to_string(y));
  }
  // sway's version, as major * 100 + minor (107 for 1.7), 0 when unknown.
  static int Version() {
    static const int version = [] {
      int major = 0, minor = 0;
      if (FILE* p = popen("/usr/bin/sway --version 2>/dev/null", "r")) {
        if (fscanf(p, "sway version %d.%d", &major, &minor) != 2) major = minor = 0;
        pclose(p);
      }
      return major * 100 + minor;
    }();
    return version;
  }
  // The output AddOutput plugged in last.
  std::string LastOutput() const { return "HEADLESS-" + std::to_string(m_outputs); }
  // Types a key on the seat's keyboard: A, unless Alt_L is named.
  bool Key(const std::string& name = "") const {
    if (!name.empty() && name != "Alt_L") return false;
    return WriteToFifo(m_keys, std::to_string(name.empty() ? KEY_A : KEY_LEFTALT) + "\n");
  }
  // Types "a" on a keyboard made for it (wtype's). A compositor nested in
  // this one (cage) hears keys only from a keyboard that came after its
  // window; swaylock 1.8 dies of one that comes while it has the focus.
  bool KeyOnANewKeyboard() const { return Run({"/usr/bin/wtype", "a"}); }
  // The folder of its sockets, and of its clients' (nested compositors').
  const std::string& RunDir() const { return m_run; }
  // Its Wayland socket's path, for a client with a runtime folder of its own.
  std::string SocketPath() const { return m_run + "/" + m_socket; }

  // The output as it shows now; empty when it cannot be read.
  Image Shot(const std::string& output) const { return Grim({"-o", output}); }
  // The area of the layout ("X,Y WxH") as it shows now.
  Image ShotArea(const std::string& geometry) const { return Grim({"-g", geometry}); }

 private:
  Image Grim(const std::vector<std::string>& what) const {
    std::string path = m_dir.Path() + "/shot.ppm";
    Image img;
    std::vector<std::string> argv = {"/usr/bin/grim", "-t", "ppm"};
    argv.insert(argv.end(), what.begin(), what.end());
    argv.push_back(path);
    if (!Run(argv)) return img;
    return Image::ReadPpm(path);
  }

 public:
  void Kill() { kill(m_sway->Pid(), SIGKILL); }
  pid_t Pid() const { return m_sway->Pid(); }
  // Holds the compositor still (SIGSTOP) or lets it go on (SIGCONT).
  void Hold(bool held) { kill(m_sway->Pid(), held ? SIGSTOP : SIGCONT); }

  // A client's environment on the same compositor seen through wlrelay:
  // with its layer shell hidden, as on a compositor that has none, or as
  // it is, with outputs that can be unplugged (UnplugFirstOutput).
  std::vector<std::string> RelayEnv(bool hideLayerShell) {
    if (!m_relay) {
      std::vector<std::string> argv = {VESMOR_WLRELAY, "relay-0"};
      if (hideLayerShell) argv.insert(argv.begin() + 1, "--hide-layer-shell");
      m_relay = std::make_unique<Process>(argv, Env());
      if (!WaitFor([&] { return m_relay->Stderr().find("ready") != std::string::npos; }, 10000))
        throw std::runtime_error("wlrelay did not start: " + m_relay->Stderr());
    }
    std::vector<std::string> env = Env();
    for (std::string& v : env)
      if (v.rfind("WAYLAND_DISPLAY=", 0) == 0) v = "WAYLAND_DISPLAY=relay-0";
    return env;
  }
  // The relay's clients see their first output go.
  void UnplugFirstOutput() { kill(m_relay->Pid(), SIGUSR1); }

 private:
  // The default cursor theme of sway's home: arrows of one clear pixel,
  // an Xcursor file each (little-endian 32-bit words).
  static void ClearCursorTheme(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const uint32_t kImage = 0xfffd0002, kSize = 24;
    // clang-format off
    const uint32_t words[] = {
        0x72756358 /* "Xcur" */, 16, 0x10000, 1,  // the file's header: one image
        kImage, kSize, 28,                         // its entry: at byte 28
        36, kImage, kSize, 1,                      // the image's header, version 1
        1, 1, 0, 0, 0,                             // 1 x 1, hot spot 0,0, no delay
        0x00000000};                               // the pixel, clear
    // clang-format on
    for (const char* name : {"default", "left_ptr"}) {
      std::ofstream file(folder + "/" + name, std::ios::binary);
      for (uint32_t w : words) {
        const unsigned char bytes[] = {(unsigned char)w, (unsigned char)(w >> 8),
                                       (unsigned char)(w >> 16), (unsigned char)(w >> 24)};
        file.write(reinterpret_cast<const char*>(bytes), 4);
      }
    }
  }

  bool FindSockets() {
    for (const auto& entry : std::filesystem::directory_iterator(m_run)) {
      std::string name = entry.path().filename();
      if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
        m_socket = name;
      if (name.rfind("sway-ipc.", 0) == 0) m_ipc = entry.path();
    }
    return !m_socket.empty() && !m_ipc.empty();
  }

  TempDir m_dir;
  std::string m_run, m_socket, m_ipc;
  std::string m_keys;  // wlseat's FIFO
  std::unique_ptr<Process> m_sway, m_seat, m_relay;
  int m_outputs = 1;
  OrphanReaper m_reaper;  // sway's helpers that outlive it
};

// swaylock on a compositor, in a colour of its own, until unlocked (as a
// user unlocks it: SIGUSR1) or gone. Locked shows whether it has locked:
// its colour alone on the screen.
class Swaylock {
 public:
  static constexpr uint32_t kColour = 0x204080;
  explicit Swaylock(const std::vector<std::string>& env) {
    if (std::string missing = Missing("/usr/bin/swaylock", "swaylock"); !missing.empty())
      throw std::runtime_error(missing);
    m_lock = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/swaylock", "--color", "204080"}, env);
  }
  ~Swaylock() { Unlock(); }
  static bool Locked(const Image& screen) { return AllOf(screen, kColour); }
  // Whether it still runs, holding the session locked.
  bool Running() { return m_lock->Running(); }
  // Unlocked, it ends with 0.
  bool Unlock() {
    if (m_lock->Running()) kill(m_lock->Pid(), SIGUSR1);
    return m_lock->Wait(5000) == 0;
  }

 private:
  std::unique_ptr<Process> m_lock;
};

// Session::Lock on a compositor swaylock locks: true once its colour alone
// shows on the screen read back; unlocked, true once it has gone.
inline bool LockWithSwaylock(std::optional<Swaylock>& lock, bool locked,
                             const std::vector<std::string>& env,
                             const std::function<Image()>& screen) {
  if (!locked) {
    bool unlocked = lock && lock->Unlock();
    lock.reset();
    return unlocked;
  }
  lock.emplace(env);
  return WaitFor([&] { return Swaylock::Locked(screen()); }, 3000);
}

}  // namespace harness

#endif
