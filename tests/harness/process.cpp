/*
 * Runs programs for the tests and clears away what they may leave behind, such as shared memory, X
 * display locks and orphaned children. The environment is a vector of NAME=value strings that
 * BaseEnv begins and Preload, PreloadFakeTime and FreezeClock extend; SaverCommand and AsNobody
 * shape the arguments. Process passes both to execve and sends standard error to a temporary file,
 * which can be read while the program runs. Its exit status, once Wait has collected it, is kept
 * in m_status, and the other methods go by that.
 */
#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace harness {

std::string SaverPath() {
  // The environment variable overrides the path compiled in, so another build can be tested
  // without recompiling.
  const char* p = getenv("VESMOR_SCR");
  return p ? p : VESMOR_SCR;
}

std::string FakeTimeLibrary() { return VESMOR_FAKETIME; }

std::vector<std::string> SaverCommand(std::vector<std::string> args) {
  args.insert(args.begin(), SaverPath());
  return args;
}

std::string Missing(const std::string& program, const std::string& package) {
  if (access(program.c_str(), X_OK) == 0) return "";
  return program + " is missing: install the package " + package + " (scripts/setup test does)";
}

std::string NoWindowsBuild(const std::string& scr) {
  if (access(scr.c_str(), R_OK) == 0) return "";
  return "no Windows build (" + scr +
         "): make it with cmake --preset windows && cmake --build --preset windows";
}

// Asked by Process's destructor whether to print the program's standard error; while it is null,
// nothing is printed.
bool (*g_testFailed)() = nullptr;

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The pointers borrow the strings of v, which must outlive them and stay unchanged. The null at
// the end is what execve needs to find the end of the list.
std::vector<char*> CStrings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// SigCgt is a hexadecimal mask in which signal n has bit n - 1: for signal 10 the mask 200 has the
// bit set. A process that is gone has no status file and gives false.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// Programs are matched by the device and inode of their file, so another path or a link to the
// same file still counts.
std::vector<pid_t> Running(const std::string& exe) {
  std::vector<pid_t> pids;
  struct stat want;
  if (stat(exe.c_str(), &want) != 0) return pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (struct dirent* e = readdir(proc)) {
    // Entries of /proc that are not processes turn into 0 and are passed over. A process that ends
    // meanwhile, or whose exe link may not be read, fails the stat and is left out.
    pid_t pid = (pid_t)atoi(e->d_name);
    struct stat got;
    if (pid > 0 && stat(("/proc/" + std::string(e->d_name) + "/exe").c_str(), &got) == 0 &&
        got.st_dev == want.st_dev && got.st_ino == want.st_ino)
      pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

void RemoveOrphanedShm(const std::string& prefix) {
  // A running program unlinks its file within microseconds of making it:
  // one still there a moment later was left.
  std::vector<std::filesystem::path> found;
  std::error_code error;
  // The names are gathered before the pause, so a file made during it is not touched, and one that
  // its program unlinks meanwhile is simply not there to remove.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  if (found.empty()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const auto& path : found) std::filesystem::remove(path, error);
}

void RemoveXDisplaysOf(pid_t owner) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
    std::string name = entry.path().filename();
    // Eight characters is the shortest full name, as in ".X0-lock".
    if (name.rfind(".X", 0) != 0 || name.size() < 8 || name.substr(name.size() - 5) != "-lock")
      continue;
    std::ifstream lock(entry.path());
    pid_t pid = 0;
    if (!(lock >> pid) || pid != owner) continue;
    // Drops the two characters in front and the five of "-lock": ".X99-lock" has 9, which leaves
    // the 2 of "99".
    std::string number = name.substr(2, name.size() - 7);
    // The socket goes before the lock, so that the display's number does not look free while its
    // old socket is still there.
    std::filesystem::remove("/tmp/.X11-unix/X" + number, error);
    std::filesystem::remove(entry.path(), error);
  }
}

size_t TimesSaid(const std::string& trace, const std::string& words) {
  size_t n = 0;
  // The search moves on by one character, so overlapping matches count: "aa" is found twice in
  // "aaa".
  for (size_t at = trace.find(words); at != std::string::npos; at = trace.find(words, at + 1)) ++n;
  return n;
}

// Keeps each line of the trace except the two kinds of notice about the user's activity, so an
// empty result means the program said nothing else.
std::string Troubles(const std::string& trace) {
  std::istringstream lines(trace);
  std::string line, troubles;
  while (std::getline(lines, line))
    if (line.rfind("vesmor: the user's activity: ", 0) != 0 && line != "vesmor: the user is away")
      troubles += line + "\n";
  return troubles;
}

namespace {

// libfaketime keeps its shared clock in two files named after the process
// that loaded it first, and removes them only when that process exits
// normally.
void RemoveFakeTimeFiles(pid_t pid) {
  std::string id = std::to_string(pid);
  unlink(("/dev/shm/faketime_shm_" + id).c_str());
  unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : m_name(argv.empty() ? "" : argv[0]) {
  char path[] = "/tmp/vesmor-stderr-XXXXXX";
  int fd = mkstemp(path);
  m_errPath = path;
  m_pid = fork();
  if (m_pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(fd, 2);
    // The environment given replaces the test's own entirely. The program must be named by its
    // path, as execve does not search PATH.
    auto args = CStrings(argv);
    auto envp = CStrings(env);
    execve(args[0], args.data(), envp.data());
    // Reached only when execve fails; 127 is what a shell reports for a command not found. Plain
    // exit would run the test's own exit handlers in the child.
    _exit(127);
  }
  close(fd);
}

Process::~Process() {
  // Once a status has been collected the pid may belong to another process, so only a child not
  // yet waited for is killed.
  if (!m_status && m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    RemoveFakeTimeFiles(m_pid);
  }
  if (g_testFailed && g_testFailed()) {
    // Must be read before the unlink below removes the file.
    std::string err = Stderr();
    if (!err.empty())
      fprintf(stderr, "--- standard error of %s (pid %d):\n%s---\n", m_name.c_str(), (int)m_pid,
              err.c_str());
  }
  unlink(m_errPath.c_str());
}

// Gives the exit code, or the signal's number negated, so a program killed by SIGKILL gives -9. An
// empty result means it had not ended in time. The status is kept, so later calls return it at
// once.
std::optional<int> Process::Wait(int timeoutMs) {
  int64_t end = MonotonicMs() + timeoutMs;
  while (!m_status) {
    int status;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      RemoveFakeTimeFiles(m_pid);
      break;
    }
    if (MonotonicMs() >= end) break;
    SleepMs(10);
  }
  return m_status;
}

// Waiting with a timeout of 0 polls once, and it also reaps a child that has ended.
bool Process::Running() { return !Wait(0); }

std::string Process::Stderr() const {
  std::ifstream in(m_errPath);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TempDir::TempDir() {
  char path[] = "/tmp/vesmor-test-XXXXXX";
  if (!mkdtemp(path)) throw std::runtime_error("no temporary folder");
  m_path = path;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

// Without root the command is left as it is. With it, setpriv drops the ids and root's
// supplementary groups and then becomes the program, so the pid that Process holds stays the right
// one.
std::vector<std::string> AsNobody(std::vector<std::string> argv) {
  if (getuid() != 0) return argv;
  struct passwd* pw = getpwnam("nobody");
  if (!pw) throw std::runtime_error("no account nobody");
  argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(pw->pw_uid),
                             "--regid=" + std::to_string(pw->pw_gid), "--clear-groups"});
  return argv;
}

void GiveToNobody(const std::string& path) {
  if (getuid() != 0) return;
  struct passwd* pw = getpwnam("nobody");
  // lchown changes a link itself, not the file it points to, which may lie outside the folder.
  // After the first failure nothing more is changed, and the function throws.
  bool given = pw && lchown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    given = given && lchown(entry.path().c_str(), pw->pw_uid, pw->pw_gid) == 0;
  if (!given) throw std::runtime_error("cannot hand " + path + " to nobody");
}

// As a subreaper this process adopts descendants whose parent has died, which would otherwise go
// to init and be out of the destructor's reach.
OrphanReaper::OrphanReaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

OrphanReaper::~OrphanReaper() {
  // Round by round: the children of one killed now come here in turn (a
  // bus's activated services, once the helper that waited on them is gone).
  for (int round = 0; round < 8; ++round) {
    std::vector<pid_t> children;
    std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
    for (pid_t pid; in >> pid;) children.push_back(pid);
    if (children.empty()) break;
    // All are killed before the first wait, so that none goes on running while another is waited
    // for. The limit of eight rounds keeps children that keep coming from holding up the exit.
    for (pid_t pid : children) kill(pid, SIGKILL);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
  }
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

bool WriteToFifo(const std::string& fifo, const std::string& line) {
  // Opened without blocking, a FIFO that nobody reads fails at once instead of stopping the test
  // until a reader comes.
  int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = write(fd, line.data(), line.size()) == (ssize_t)line.size();
  close(fd);
  return written;
}

// Beyond the two fixed entries only the sanitizers' options are passed on; a program that needs
// HOME or a display must be given them by the caller.
std::vector<std::string> BaseEnv() {
  // Mesa's shader cache would be left behind in HOME.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "MESA_SHADER_CACHE_DISABLE=true"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

namespace {

// Adds to a colon-separated variable of the environment, or sets it.
void Append(std::vector<std::string>& env, const std::string& name, const std::string& value) {
  // The "=" is part of the comparison, so a variable whose name merely begins with this one is not
  // taken for it.
  for (std::string& var : env)
    if (var.rfind(name + "=", 0) == 0) {
      var += ":" + value;
      return;
    }
  env.push_back(name + "=" + value);
}

}  // namespace

// Libraries of successive calls are joined in call order. The sanitizer's options come after those
// BaseEnv copied, and the later setting of an option counts, so detect_leaks=0 overrides an
// earlier 1.
void Preload(std::vector<std::string>& env, const std::string& library) {
  Append(env, "LD_PRELOAD", library);
  // Under AddressSanitizer its runtime would have to load first otherwise;
  // leak checking's exit-time thread tracing does not survive libfaketime.
  Append(env, "ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0");
}

void PreloadFakeTime(std::vector<std::string>& env) {
  Preload(env, FakeTimeLibrary());
  // Timers run on the real monotonic clock; the faked one is never reset.
  env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
  env.push_back("FAKETIME_DONT_RESET=1");
  // Files keep their real times (Wine compares its prefix's with its own).
  env.push_back("NO_FAKE_STAT=1");
}

void FreezeClock(std::vector<std::string>& env, const std::string& utc) {
  PreloadFakeTime(env);
  // Seconds since the epoch, so that the program's own TZ plays no part in
  // which instant it is; no '@': the clock stands still.
  struct tm tm = {};
  strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  // timegm reads the fields as UTC, where mktime would apply the test's own zone: "1970-01-02
  // 00:00:00" gives 86400.
  env.push_back("FAKETIME=" + std::to_string((long long)timegm(&tm)));
  env.push_back("FAKETIME_FMT=%s");
}

}  // namespace harness
