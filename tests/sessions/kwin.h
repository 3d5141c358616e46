// A third Wayland session for the tests: KWin on a virtual output of the
// caller's own, which offers fractional scales (wp_fractional_scale_v1) and
// viewports, with a D-Bus session bus of its own, input through its
// fake-input interface (kwinput, a copy of which its desktop entry in the
// session's home lets KWin offer that interface). KWin 5 runs on its
// virtual backend (`kwin_wayland --virtual`) and is read through its
// screenshot interface (kwinshot.py); KWin 6 offers that interface only
// when it composites with OpenGL, which its virtual backend does only on a
// GPU, so it runs nested in a headless sway of its own, full screen on an
// output of the size, and is read there with grim. As root both run as
// nobody. Debian's kwin_wayland carries a file capability
// (cap_sys_resource) that a container may not grant, which fails its exec
// there: a copy of the binary, which has none, runs instead.
#ifndef VESMOR_KWIN_H
#define VESMOR_KWIN_H

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocks.h"
#include "image.h"
#include "process.h"
#include "sessionbus.h"
#include "sway.h"

namespace harness {

class Kwin {
 public:
  // A virtual output of the size in layout units, at the scale; with KDE's
  // own lock screen (kscreenlocker, which Lock starts) or without.
  Kwin(int width, int height, double scale, bool lockScreen = false) : m_session(true) {
    for (const auto& [program, package] : {std::pair{"/usr/bin/kwin_wayland", "kwin-wayland"},
                                           std::pair{"/usr/bin/python3", "python3"}})
      if (std::string missing = Missing(program, package); !missing.empty())
        throw std::runtime_error(missing);
    if (system("/usr/bin/python3 -c 'import dbus' 2>/dev/null") != 0)
      throw std::runtime_error("python3-dbus is not installed (scripts/setup test installs it)");
    namespace fs = std::filesystem;
    const std::string& home = m_session.Home();
    fs::copy_file("/usr/bin/kwin_wayland", home + "/kwin_wayland");
    fs::copy_file(VESMOR_KWINSHOT, home + "/kwinshot.py");
    fs::copy_file(VESMOR_KWINPUT, home + "/kwinput");
    std::string applications = home + "/.local/share/applications";
    fs::create_directories(applications);
    std::ofstream(applications + "/kwinput.desktop")
        << "[Desktop Entry]\nType=Application\nName=kwinput\nNoDisplay=true\n"
        << "Exec=" << home << "/kwinput\n"
        << "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
    GiveToNobody(home);
    std::ostringstream scaleText;
    scaleText << scale;
    std::vector<std::string> env = m_session.Env();
    // Screenshots and fake input for any caller (KWin 6 no longer lets the
    // desktop entry alone grant the latter); Qt without a display of its own.
    env.insert(env.end(), {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1",
                           "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "QT_QPA_PLATFORM=offscreen"});
    std::vector<std::string> argv = {home + "/kwin_wayland", "--scale", scaleText.str(), "--socket",
                                     "wayland-vesmor"};
    if (!lockScreen) argv.push_back("--no-lockscreen");
    if (Version() >= 6) {
      // A window of KWin's size in pixels on an output of that size, full
      // screen: KWin's pixels are the output's.
      int pixelWidth = (int)(width * scale + 0.5), pixelHeight = (int)(height * scale + 0.5);
      m_host = std::make_unique<Sway>(pixelWidth, pixelHeight);
      if (!m_host->Msg("for_window [all] fullscreen enable"))
        throw std::runtime_error("sway took no rule to show KWin full screen");
      argv.insert(argv.end(),
                  {"--wayland-display", m_host->SocketPath(), "--width", std::to_string(pixelWidth),
                   "--height", std::to_string(pixelHeight)});
    } else {
      argv.insert(argv.end(), {"--virtual", "--width", std::to_string(width), "--height",
                               std::to_string(height)});
    }
    m_kwin = std::make_unique<Process>(AsNobody(argv), env);
    // Up once it can be read.
    if (!WaitFor(
            [&] {
              return fs::exists(m_session.Run() + "/wayland-vesmor") && !Shot().pixels.empty();
            },
            20000))
      throw std::runtime_error("kwin did not start: " + m_kwin->Stderr());
  }

  // A client's environment: the compositor, and nothing of X11.
  std::vector<std::string> Env() const {
    std::vector<std::string> env = BaseEnv();
    env.insert(env.end(), {"XDG_RUNTIME_DIR=" + m_session.Run(), "WAYLAND_DISPLAY=wayland-vesmor",
                           "TZ=UTC", "VESMOR_TRACE=1"});
    return env;
  }

  void Kill() { kill(m_kwin->Pid(), SIGKILL); }
  // Stops it (it then accepts connections and answers nothing), or lets it
  // go on.
  void Hold(bool held) { kill(m_kwin->Pid(), held ? SIGSTOP : SIGCONT); }

  // Locks the session as KDE's idle timeout does; true when asked.
  bool Lock() const {
    Process p(AsNobody({"/usr/bin/dbus-send", "--session", "--print-reply",
                        "--dest=org.freedesktop.ScreenSaver", "/ScreenSaver",
                        "org.freedesktop.ScreenSaver.Lock"}),
              m_session.Env());
    return p.Wait(10000) == 0;
  }
  std::string Stderr() const { return m_kwin->Stderr(); }

  // Input through KWin's fake-input interface (kwinput's arguments), sent
  // by a program KWin can tell (it runs as KWin's user); true when sent.
  bool Input(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {m_session.Home() + "/kwinput"};
    argv.insert(argv.end(), args.begin(), args.end());
    Process p(AsNobody(argv), Env());
    return p.Wait(10000) == 0;
  }

  // The output in its own pixels, without the cursor; empty when it cannot
  // be read.
  Image Shot() const {
    if (m_host) return m_host->Shot("HEADLESS-1");
    std::string path = m_session.Home() + "/shot.ppm";
    std::filesystem::remove(path);
    Process p(AsNobody({"/usr/bin/python3", m_session.Home() + "/kwinshot.py", path}),
              m_session.Env());
    if (p.Wait(10000) != 0) return Image{};
    return Image::ReadPpm(path);
  }

 private:
  // KWin's major version, as its package gives it ("4:6.3.6-1": 6).
  static int Version() {
    FILE* f = popen("dpkg-query -W -f='${Version}' kwin-wayland 2>/dev/null", "r");
    char text[64] = "";
    if (f) {
      if (!fgets(text, sizeof text, f)) text[0] = 0;
      pclose(f);
    }
    const char* colon = strchr(text, ':');
    return atoi(colon ? colon + 1 : text);
  }

  std::unique_ptr<Sway> m_host;  // KWin 6's
  SessionBus m_session;
  std::unique_ptr<Process> m_kwin;
};

}  // namespace harness

#endif
