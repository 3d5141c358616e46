// The Windows release as a user gets it: the zip's files, and the installer
// under Wine in a prefix of the test's own (install, the installed saver
// run, install again, uninstall), compared with the prefix before.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "clocks.h"
#include "image.h"
#include "process.h"
#include "wine.h"
#include "xserver.h"

namespace {

using namespace harness;

// Checks the release's two packages. The zip is listed and unpacked with unzip and compared byte
// for byte with the build's files; the setup program is driven through InstallerTest, which makes
// a prefix, a display and an environment before each test. Install and Uninstall run a program to
// its end, and the registry and file helpers then read what it left. A Snapshot from before the
// install and one from after the uninstall go through Changes, where an empty result means that
// nothing was left behind or lost.
const std::string kDir = VESMOR_WINDOWS_DIR;
const std::string kZip = kDir + "/vesmor-" VESMOR_VERSION "-win64.zip";
const std::string kSetup = kDir + "/vesmor-" VESMOR_VERSION "-win64-setup.exe";
const char* const kUninstallKey =
    R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\vesmor)";
const char* const kDesktopKey = R"(HKCU\Control Panel\Desktop)";
const char* const kSavedKey = R"(HKCU\Software\vesmor)";
// The Windows name of the file that Exists and Unix reach as windows/system32/vesmor.scr.
const char* const kInstalled = R"(C:\windows\system32\vesmor.scr)";

// Returns "" when both packages can be read, otherwise the reason, which the callers use as the
// skip message. One missing package skips the zip test and the installer tests alike.
std::string NoRelease() {
  if (access(kSetup.c_str(), R_OK) == 0 && access(kZip.c_str(), R_OK) == 0) return "";
  return "no Windows release in " + kDir +
         ": make it with cmake --build --preset windows --target package (scripts/test does)";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a shell command wrote to standard output, and its exit code.
std::pair<std::string, int> Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {"", -1};
  char buf[4096];
  // Drained to the end before pclose, which waits for the command: a command blocked on a full
  // pipe would never finish.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Single quotes keep the shell from touching the backslashes and spaces of registry keys and
// paths. The text itself must hold no single quote, which would end the quoting.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

TEST(WindowsZip, HoldsTheProgramTheLicenceAndAWindowsReadme) {
  if (std::string why = NoRelease(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(Missing("/usr/bin/unzip", "unzip"), "");
  auto [names, rc] = Output("unzip -Z1 " + Quoted(kZip));
  ASSERT_EQ(rc, 0);
  // The whole listing is compared, so an extra file or another order in the archive fails too.
  EXPECT_EQ(names, "LICENSE\nREADME.txt\nvesmor.scr\n");
  EXPECT_EQ(Output("unzip -p " + Quoted(kZip) + " vesmor.scr").first,
            ReadFile(kDir + "/vesmor.scr"));
  EXPECT_EQ(Output("unzip -p " + Quoted(kZip) + " LICENSE").first,
            ReadFile(VESMOR_SOURCE_DIR "/LICENSE"));
  // Notepad's line endings, and the words a user needs.
  std::string readme = Output("unzip -p " + Quoted(kZip) + " README.txt").first;
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < readme.size(); ++i) {
    if (readme[i] != '\n') continue;
    ++lf;
    // Counts a line feed only with a CR just before it: "a\r\nb\n" gives lf 2 and crlf 1. The test
    // of i keeps a line feed at the very start from reading before the string.
    crlf += i > 0 && readme[i - 1] == '\r';
  }
  // Also keeps an empty README.txt from passing the next check as 0 == 0.
  EXPECT_GT(lf, 10u);
  EXPECT_EQ(crlf, lf) << "README.txt has lines that end without CR";
  for (const char* words :
       {"vesmor " VESMOR_VERSION, "C:\\Windows\\System32", "Install", "Removing"})
    EXPECT_NE(readme.find(words), std::string::npos) << "README.txt does not say " << words;
}

// A Wine prefix of the test's own, made new, on an Xvfb under a window
// manager; everything gone with the test.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = NoRelease(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(Missing(VESMOR_WINE64, "wine64"), "");
    // Set only after the skip and the wine64 check, since TearDown runs even then and takes an
    // empty m_prefix to mean that there is nothing to remove.
    m_prefix = m_dir.Path() + "/prefix";
    ASSERT_EQ(Prefix("create"), 0) << "no Wine prefix could be made";
    m_x.emplace(800, 600);
    m_wm.emplace(*m_x);
    m_env = WineEnv(*m_x);
    // Points the environment at this test's prefix by replacing the WINEPREFIX entry in place;
    // without this the programs would run in the prefix that WineEnv names.
    for (std::string& e : m_env)
      if (e.rfind("WINEPREFIX=", 0) == 0) e = "WINEPREFIX=" + m_prefix;
  }
  void TearDown() override {
    if (!m_prefix.empty()) Prefix("remove");
  }

  int Prefix(const char* what) {
    // Gives system's raw status, so only the comparison with 0 is meaningful.
    return system((std::string(VESMOR_WINE_PREFIX_SCRIPT) + " " + what + " " + Quoted(m_prefix) +
                   " " VESMOR_WINE64 " " VESMOR_WINESERVER " >/dev/null 2>&1")
                      .c_str());
  }
  std::string Unix(const std::string& path) const { return m_prefix + "/drive_c/" + path; }
  bool Exists(const std::string& path) const { return access(Unix(path).c_str(), F_OK) == 0; }

  // A Windows program run to its end (and the prefix's other processes,
  // such as the uninstaller's copy of itself, to theirs): its exit code.
  std::optional<int> RunToEnd(std::vector<std::string> args) {
    Process p(Wine(std::move(args)), m_env);
    std::optional<int> rc = p.Wait(120000);
    EXPECT_TRUE(rc) << "still running after 120 s; " << p.Stderr();
    WaitForServer();
    return rc;
  }
  void WaitForServer() {
    // With -w, wineserver returns once the prefix's server has ended, which it does after its last
    // client. Files and keys read afterwards are no longer being changed by a process left in the
    // background.
    Output("env WINEPREFIX=" + Quoted(m_prefix) + " " VESMOR_WINESERVER " -w");
  }
  // A registry key as reg prints it, "" where there is no such key.
  std::string Reg(const std::string& key) {
    // Builds one shell line, env 'NAME=value' ... 'reg' 'query' 'key', so that reg runs in the
    // test's prefix although Output takes no environment.
    std::string command = "env";
    for (const std::string& e : m_env) command += " " + Quoted(e);
    for (const std::string& a : Wine({"reg", "query", key})) command += " " + Quoted(a);
    auto [out, rc] = Output(command + " 2>/dev/null");
    if (rc != 0) return "";
    // reg ends its lines with CR LF; without this each value that RegValue cuts out would end in a
    // CR.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
  }
  bool RegAdd(const std::string& key, const std::string& name, const std::string& value) {
    // /f overwrites an existing value without asking. A run that timed out gives an empty
    // optional, which does not equal 0 and so counts as failure.
    return RunToEnd({"reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"}) ==
           std::optional<int>(0);
  }
  std::string RegValue(const std::string& key, const std::string& name) {
    std::string all = Reg(key);
    // The line break and the spaces around the name make it match whole: UninstallString is not
    // found inside QuietUninstallString.
    size_t at = all.find("\n    " + name + "    ");
    if (at == std::string::npos) return "";
    // Goes from the name to the type, then past the four spaces after it: "    EstimatedSize
    // REG_DWORD    0x1a4" gives "0x1a4".
    size_t start = all.find("    ", all.find("REG_", at)) + 4;
    return all.substr(start, all.find('\n', start) - start);
  }

  // What the installer may touch: the system folders' names, its keys.
  std::string Snapshot() {
    std::string s;
    // Takes names only, dot files included; a file whose contents alone changed does not show.
    for (const char* dir : {"windows/system32", "windows/syswow64", "Program Files"})
      s += dir + std::string(":\n") + Output("ls -A " + Quoted(Unix(dir))).first;
    for (const char* key : {kUninstallKey, kDesktopKey, kSavedKey}) s += Reg(key);
    return s;
  }

  // The lines that one snapshot has and the other lacks, marked + and -.
  static std::string Changes(const std::string& before, const std::string& after) {
    auto lines = [](const std::string& s) {
      // A multiset, because the same name may stand in several folders: a line found twice before
      // and once after gives one "-" line. It is also sorted, as set_difference requires.
      std::multiset<std::string> set;
      std::istringstream in(s);
      for (std::string line; std::getline(in, line);) set.insert(line);
      return set;
    };
    std::multiset<std::string> b = lines(before), a = lines(after);
    std::vector<std::string> added, gone;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(added));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(gone));
    std::string changes;
    for (const std::string& l : added) changes += "+" + l + "\n";
    for (const std::string& l : gone) changes += "-" + l + "\n";
    return changes;
  }

  void Install(std::vector<std::string> options) {
    options.insert(options.begin(), kSetup);
    ASSERT_EQ(RunToEnd(options), std::optional<int>(0));
    // Windows redirects a 32-bit process that writes to system32 into SysWOW64, so a copy there
    // means the redirection was not avoided.
    EXPECT_FALSE(Exists("windows/syswow64/vesmor.scr")) << "installed into SysWOW64";
    ASSERT_TRUE(Exists("windows/system32/vesmor.scr")) << "not installed into system32";
    EXPECT_EQ(ReadFile(Unix("windows/system32/vesmor.scr")), ReadFile(WineScr()))
        << "the installed file is not the build's";
  }
  void Uninstall() {
    std::string uninstaller = RegValue(kUninstallKey, "QuietUninstallString");
    ASSERT_EQ(uninstaller, R"("C:\Program Files\vesmor\uninstall.exe" /S)");
    // The registered command is checked as text above and given here as separate arguments, since
    // RunToEnd takes a list and not a command line.
    ASSERT_EQ(RunToEnd({R"(C:\Program Files\vesmor\uninstall.exe)", "/S"}), std::optional<int>(0));
  }

  TempDir m_dir;
  std::string m_prefix;
  std::optional<Xvfb> m_x;
  std::optional<WindowManager> m_wm;
  std::vector<std::string> m_env;
};

TEST_F(InstallerTest, SilentInstallRunsTheClockAndUninstallLeavesThePrefixAsBefore) {
  std::string before = Snapshot();
  // Kept apart from the snapshot, because this key must be unchanged while the saver is still
  // installed, not just after its removal.
  std::string desktop = Reg(kDesktopKey);
  Install({"/S"});
  EXPECT_EQ(RegValue(kUninstallKey, "DisplayName"), "vesmor");
  EXPECT_EQ(RegValue(kUninstallKey, "DisplayVersion"), VESMOR_VERSION);
  EXPECT_EQ(RegValue(kUninstallKey, "Publisher"), "The vesmor developers");
  EXPECT_EQ(RegValue(kUninstallKey, "DisplayIcon"), std::string(kInstalled) + ",0");
  EXPECT_EQ(RegValue(kUninstallKey, "UninstallString"),
            R"("C:\Program Files\vesmor\uninstall.exe")");
  // In KiB, at least the program's own size.
  EXPECT_GE(std::stoul(RegValue(kUninstallKey, "EstimatedSize"), nullptr, 16),
            ReadFile(WineScr()).size() / 1024);
  EXPECT_EQ(Reg(kDesktopKey), desktop)
      << "a silent install without /CURRENT changed the user's screen saver";

  // The installed saver, run as Windows runs it.
  MovePointer(m_x->Dpy(), 100, 100);
  // Started directly and not through RunToEnd, because the window has to be captured while the
  // program runs.
  Process saver(Wine({kInstalled, "/s"}), m_env);
  Window w = WaitForSaverWindow(m_x->Dpy(), 800, 600, 30000);
  ASSERT_NE(w, 0u) << "the installed saver showed no full-screen window; " << saver.Stderr();
  std::string shown = DecodeFace(Capture(m_x->Dpy(), w)).digits;
  EXPECT_TRUE(ShowsRecentTime(shown)) << "shows " << shown << ", the time is " << DigitsNow();
  ASSERT_TRUE(saver.Running()) << "ended by itself";
  PressKey(m_x->Dpy(), "a");
  EXPECT_EQ(saver.Wait(kInputEndsItMs + kUnmanagedWineCloseDelayMs), std::optional<int>(0));
  // Lets the prefix's remaining processes end before the uninstaller removes the file they ran.
  WaitForServer();

  Uninstall();
  EXPECT_EQ(Changes(before, Snapshot()), "");
}

// The current-saver choice: set by the installer, given back by the
// uninstaller only where the user has not chosen another since.
struct CurrentCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* saverBefore;  // "" for none
  // Also "" to leave the value unset.
  const char* activeBefore;
  int installs;
  const char* chosenAfter;  // the user's choice after installing, or ""
};

// Lets GoogleTest print a case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const CurrentCase& c) { return os << c.name; }

class InstallerCurrentTest : public InstallerTest,
                             public ::testing::WithParamInterface<CurrentCase> {};

TEST_P(InstallerCurrentTest, MadeCurrentThenGivenBackUnlessChangedSince) {
  const CurrentCase& c = GetParam();
  if (*c.saverBefore) {
    ASSERT_TRUE(RegAdd(kDesktopKey, "SCRNSAVE.EXE", c.saverBefore));
  }
  if (*c.activeBefore) {
    ASSERT_TRUE(RegAdd(kDesktopKey, "ScreenSaveActive", c.activeBefore));
  }
  // Taken after the user's earlier choice is written, so that the comparison at the end demands
  // that choice back.
  std::string before = Snapshot();
  // A second install finds vesmor.scr already current. The uninstall must still bring back
  // other.scr and "0", not what the first install set.
  for (int i = 0; i < c.installs; ++i) Install({"/S", "/CURRENT"});
  EXPECT_EQ(RegValue(kDesktopKey, "SCRNSAVE.EXE"), kInstalled);
  EXPECT_EQ(RegValue(kDesktopKey, "ScreenSaveActive"), "1");
  if (*c.chosenAfter) {
    ASSERT_TRUE(RegAdd(kDesktopKey, "SCRNSAVE.EXE", c.chosenAfter));
  }

  Uninstall();
  // No snapshot comparison here: the desktop key differs from before on purpose, and the active
  // flag stays as the installer set it.
  if (*c.chosenAfter) {  // left as the user chose
    EXPECT_EQ(RegValue(kDesktopKey, "SCRNSAVE.EXE"), c.chosenAfter);
    EXPECT_EQ(RegValue(kDesktopKey, "ScreenSaveActive"), "1");
  } else {
    EXPECT_EQ(Changes(before, Snapshot()), "");
  }
  // Checked in each case, as the branch for a later choice compares no snapshots and would miss
  // leftovers.
  EXPECT_EQ(Reg(kSavedKey), "");
  EXPECT_FALSE(Exists("windows/system32/vesmor.scr"));
  EXPECT_EQ(Reg(kUninstallKey), "");
}

// The cases cover values that were absent and must be absent again, values to be restored after
// two installs, and a later choice that must survive the uninstall.
INSTANTIATE_TEST_SUITE_P(
    Choices, InstallerCurrentTest,
    ::testing::Values(
        CurrentCase{"NoneBefore", "", "", 1, ""},
        CurrentCase{"AnotherBeforeInstalledTwice", R"(C:\windows\system32\other.scr)", "0", 2, ""},
        CurrentCase{"AnotherChosenSince", "", "", 1, R"(C:\windows\system32\other.scr)"}),
    [](const ::testing::TestParamInfo<CurrentCase>& p) { return p.param.name; });

}  // namespace
