// Test harness: the programs under test as child processes, their
// environment, temporary folders and accounts.
#ifndef VESMOR_TESTS_PROCESS_H
#define VESMOR_TESTS_PROCESS_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harness {

// Paths given by the build.
std::string SaverPath();
std::string FakeTimeLibrary();
// The saver's command line, with the arguments.
std::vector<std::string> SaverCommand(std::vector<std::string> args = {});

// "" when the program is installed, else which package it comes from:
// scripts/setup test installs them all.
std::string Missing(const std::string& program, const std::string& package);

// "" when the Windows build is there, else how to make it: the Windows
// tests skip without it.
std::string NoWindowsBuild(const std::string& scr);

// How long a user may wait for the saver to end after the input that ends
// it: long enough for a loaded machine, short enough that a user would not
// notice a slower close.
const int kInputEndsItMs = 2000;

// Asked when a Process goes: true when the running test has failed, so that
// what the process wrote to standard error (the saver's trace) is printed
// with the failure. Set by the tests' main.
extern bool (*g_testFailed)();

// Milliseconds on the monotonic clock, and a sleep of that many.
int64_t MonotonicMs();
void SleepMs(int ms);

// The strings as an argv or envp for exec: null-terminated, pointing into v.
std::vector<char*> CStrings(const std::vector<std::string>& v);

// A child process with its standard error kept. What libfaketime leaves in
// /dev/shm for it is removed once it has ended, however it ended.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~Process();  // kills it if still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  pid_t Pid() const { return m_pid; }
  // The exit code once it has ended within the time, -signal if killed.
  std::optional<int> Wait(int timeoutMs);
  bool Running();
  std::string Stderr() const;

 private:
  pid_t m_pid = -1;
  std::optional<int> m_status;
  std::string m_errPath;
  std::string m_name;
};

// The living processes (not the ended ones waiting for their parent) that
// run the given program file, by whatever path they started it.
std::vector<pid_t> Running(const std::string& exe);

// Removes the files of /dev/shm named with the prefix that a program left
// there, killed between making one and unlinking it (wlroots unlinks its
// at once): those still there a moment after they were seen.
void RemoveOrphanedShm(const std::string& prefix);
// Removes the X displays (lock and socket) a compositor's Xwayland left,
// which its lock file names the compositor's.
void RemoveXDisplaysOf(pid_t pid);
// How often the trace says the words.
size_t TimesSaid(const std::string& trace, const std::string& words);
// The lines of a trace that tell of trouble: all but the notes on how the
// program runs (which way it hears of the user's activity).
std::string Troubles(const std::string& trace);

// Whether the process catches the signal now (a handler of its own is in
// place), as /proc tells.
bool Catches(pid_t pid, int signal);

// A folder of the test's own under /tmp, gone with the object, whatever is
// in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// The account that the saver hosts and the compositors, which refuse root,
// run as where the tests run as root: a program's command line run as
// nobody there, keeping the environment given (unchanged otherwise), and a
// folder handed to nobody with all it holds (throws when it cannot).
std::vector<std::string> AsNobody(std::vector<std::string> argv);
void GiveToNobody(const std::string& path);

// While it lives, processes orphaned below this one (a host's or a
// compositor's helpers) come to this process; at its end those still
// running are killed and every ended child is reaped.
class OrphanReaper {
 public:
  OrphanReaper();
  ~OrphanReaper();
  OrphanReaper(const OrphanReaper&) = delete;
  OrphanReaper& operator=(const OrphanReaper&) = delete;
};

// Writes the line to the FIFO without waiting for a reader (false where
// none has it open: the helper that reads it is gone).
bool WriteToFifo(const std::string& fifo, const std::string& line);

// PATH, and the sanitizers' options of this process, which the saver under
// test needs as much as the test does.
std::vector<std::string> BaseEnv();

// Preloads a library into a saver (after any already preloaded), with what
// the sanitizers then need.
void Preload(std::vector<std::string>& env, const std::string& library);

// Adds libfaketime to a saver's environment (what time it fakes is the
// caller's to say), with the real monotonic clock, and leak checking off: the checker's exit-time
// thread tracing does not survive libfaketime's clock.
void PreloadFakeTime(std::vector<std::string>& env);

// Adds a clock that stands at the instant ("YYYY-MM-DD hh:mm:ss", UTC).
void FreezeClock(std::vector<std::string>& env, const std::string& utc);

}  // namespace harness

#endif
