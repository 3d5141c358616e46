// Test and benchmark harness: a private Xvfb, the real binary as a child
// process, screenshots read back from the server, synthetic input, and a
// decoder that reads the clock face from pixels.
#ifndef VESMOR_TESTS_HARNESS_H
#define VESMOR_TESTS_HARNESS_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace harness {

// Paths given by the build.
std::string SaverPath();
std::string FakeTimeLibrary();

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

// An X server of the test's own, started with -displayfd (so that displays
// never race) and gone with the object, with a connection of the test's.
class XServer {
 public:
  virtual ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& Name() const { return m_name; }
  Display* Dpy() const { return m_dpy; }
  pid_t Pid() const { return m_pid; }
  // Kills the server at once (SIGKILL), as a crash would end it.
  void Kill();

 protected:
  XServer() = default;
  // Runs argv (the server and its arguments; -displayfd is added) and
  // connects; false when it did not start.
  bool Start(const std::vector<std::string>& argv);
  void Stop();

 private:
  pid_t m_pid = -1;
  std::string m_name;
  Display* m_dpy = nullptr;
};

// A virtual X server of the given depth: one output, and RandR 1.5 monitors
// set by the test.
class Xvfb : public XServer {
 public:
  Xvfb(int width, int height, const std::vector<std::string>& extraArgs = {}, int depth = 24);
};

// A lit output of the dummy-driver server, in root coordinates.
struct Output {
  int x, y, width, height;
  bool primary;
  bool operator==(const Output& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height && primary == o.primary;
  }
};

// The outputs lit now, in the server's order, as a client that reads only
// the server's current state (as Wine does) sees them.
std::vector<Output> LitOutputs(Display* dpy);

// A real X server (Xorg with Debian's dummy video driver) whose sixteen
// outputs, DUMMY0 to DUMMY15, are lit and moved with xrandr as monitors
// are plugged in and arranged: real RandR outputs, which is what Wine reads
// its monitors from.
class Xorg : public XServer {
 public:
  // Throws XorgUnavailable, saying why, where it cannot start.
  Xorg();
  ~Xorg() override;
  // Lights DUMMY0, DUMMY1, ... as listed and switches the rest off, the
  // screen sized to hold them; true once a client reading the server's
  // current state sees exactly these.
  bool SetOutputs(const std::vector<Output>& outputs);

 private:
  std::string m_dir;  // configuration and log
};

struct XorgUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One server for the whole test process, and $DISPLAY pointing at it: for
// tests that use the Linux Win32 subset in-process, whose connection is
// opened once per process.
const Xvfb& ProcessXvfb();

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

// openbox managing the server's screen, as on a real desk, for as long as
// the object lives; its files in a folder of its own. Throws when it does
// not start.
class WindowManager {
 public:
  explicit WindowManager(const XServer& x);
  bool Running() { return m_wm.Running(); }

 private:
  TempDir m_home;
  Process m_wm;
};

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

// The saver's environment: a display, TZ=UTC, the trace on (so that a test
// that expects silence sees any failure reported) unless trace is false,
// and, when frozenTime is set ("YYYY-MM-DD hh:mm:ss", UTC), a clock that
// stands at that instant.
std::vector<std::string> SaverEnv(const XServer& x, const std::string& frozenTime = "",
                                  bool trace = true);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, rows from the top
  uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x]; }
  bool WritePng(const std::string& path) const;
  // The PNG or binary PPM file's pixels; empty when it cannot be read.
  static Image ReadPng(const std::string& path);
  static Image ReadPpm(const std::string& path);
};

// A rectangle of a window, in its coordinates.
struct Area {
  int x, y, width, height;
};

Image Capture(Display* dpy, Window w);
Image Capture(Display* dpy, Window w, const Area& area);

// Mapped top-level windows other than those listed.
std::vector<Window> TopLevels(Display* dpy);
// A mapped white window over the whole screen, standing for a desktop that
// must not show through.
Window WhiteDesktop(Display* dpy);
std::vector<Window> Children(Display* dpy, Window parent);
bool WindowSize(Display* dpy, Window w, int* width, int* height);

// Polls until pred() holds or the time is up.
bool WaitForImpl(bool (*pred)(void*), void* ctx, int timeoutMs);
template <typename F>
bool WaitFor(F pred, int timeoutMs) {
  return WaitForImpl([](void* c) { return (*static_cast<F*>(c))(); }, &pred, timeoutMs);
}

// Waits for a window showing a drawn frame (any lit pixel).
bool WaitForFrame(Display* dpy, Window w, int timeoutMs);

// Waits for the window to show a frame in another colour than now: the
// program has been through a timer tick, and has handled what the server
// sent it before.
bool WaitForNextFrame(Display* dpy, Window w, int timeoutMs);
// The same for an area of the window only.
bool WaitForNextFrame(Display* dpy, Window w, const Area& area, int timeoutMs);

// Waits for a mapped top-level window of the given size (any size for 0 x 0)
// that is not the desktop, and then for its first frame, each within the
// time; 0 when either fails.
Window WaitForSaverWindow(Display* dpy, int width, int height, int timeoutMs);

// Pixels of the cursor as it shows now (0 when it is hidden).
int CursorPixels(Display* dpy);

void PressKey(Display* dpy, const char* keysym);
void Click(Display* dpy, unsigned button);
void MovePointer(Display* dpy, int x, int y);

// The view's scale, the cotangent of half its vertical angle: that of 45
// degrees, or where the window is too narrow for the clock (710 units wide
// at depth 800, and a margin of 42.6 units on each side), the least that
// holds it.
double ViewScale(int width, int height);

// Where a point of the clock's model lands in a window of this size, with
// the view the saver sets up (the perspective above, clock plane at depth
// 800, translated by (-355, -100)).
void ModelToWindow(double mx, double my, double mz, int width, int height, double* px,
                   double* pyFromTop);

struct Face {
  std::string digits;  // six characters, '?' where a digit does not decode
  bool separatorsAtBaseline = false;
};
// Reads the six digits segment by segment; a digit whose centre lies
// outside the window reads as '-'.
Face DecodeFace(const Image& img);

// The one colour of all lit pixels, or nullopt when there are none or
// more than one.
std::optional<uint32_t> SingleColour(const Image& img);

// The credit line the saver is expected to show.
extern const char kBannerText[];

// Where the banner's first glyph has its lowest-left pixel (row from the
// top) in a window of this size: the line starts at (-190, 190, -500)
// under the same view.
struct BannerStart {
  int column;
  int row;
};
BannerStart StartOfBanner(int width, int height);

// Compares character i of text (its glyph from font, and the two blank
// columns after it) with the image, over the part inside it. Returns the
// number of pixels that differ; *inside tells whether the glyph was wholly
// inside the image.
int BannerCellMismatches(const Image& img, BannerStart s, const char* text, int i,
                         const unsigned char (*font)[13], bool* inside);
// The banner's characters that do not show whole, glyph by glyph, where the
// view puts the line in an image of the window's size ("character 3: 5
// pixels differ", ...); empty when every one does.
std::string BannerFaults(const Image& img, const unsigned char (*font)[13]);

// The local time ("HH:MM:SS" digits) a frame would show now, in UTC; and
// at a time in milliseconds of the wall clock.
std::string DigitsNow(int offsetSeconds = 0);
std::string DigitsAt(int64_t wallMs);

// Whether six digits show the time of now or of the last two seconds: a
// frame is drawn once a second, and the screen may be read as it changes.
bool ShowsRecentTime(const std::string& digits);

// Why the machine's real wall clock may not be set, "" when it may: it
// needs root, and VESMOR_STEP_CLOCK=1 in the environment (the user's own
// clock is not stepped unless they ask for it).
std::string ClockStepRefused();

// The machine's real wall clock stepped forward (or back) by deltaMs for as
// long as the object lives. A guardian process of its own steps it back
// when the object goes or the test process dies, however it dies (a
// signal, ctest's timeout, SIGKILL).
class ClockStep {
 public:
  explicit ClockStep(int64_t deltaMs);
  ~ClockStep();
  ClockStep(const ClockStep&) = delete;
  ClockStep& operator=(const ClockStep&) = delete;
  bool Stepped() const { return m_stepped; }

 private:
  pid_t m_guardian = -1;
  int m_pipe = -1;
  bool m_stepped = false;
};

// Milliseconds of the wall clock since the epoch.
int64_t WallMs();
// Sleeps until the wall clock is msInSecond past a whole second.
void SleepUntilFraction(int msInSecond);

// What the clock showed, read back again and again: each sample's digits
// and the wall-clock times at which its capture began and ended (the
// decoding not included).
struct ShownClock {
  int64_t wallMs;
  std::string digits;
  int64_t endMs = 0;  // wallMs when not given
};
// The frames come from capture(), one every intervalMs at the most.
std::vector<ShownClock> WatchClock(const std::function<Image()>& capture, int durationMs,
                                   int intervalMs);
std::vector<ShownClock> WatchClock(Display* dpy, Window w, int durationMs, int intervalMs);

// How the shown second followed the wall clock's (the clock running in
// UTC): for each change, how long after the boundary of the second it
// shows the capture that first saw it began (0 when that capture began
// before the boundary and ended after it); seconds jumped over, and seconds
// seen only after their own second had passed (shown twice); samples that
// do not decode.
struct SecondsReport {
  std::vector<double> delaysMs;
  int skipped = 0;
  int late = 0;
  int undecoded = 0;
};
SecondsReport AnalyseSeconds(const std::vector<ShownClock>& samples, int offsetSeconds = 0);

// What is wrong with a report, "" when nothing: fewer changes than
// minChanges, a change later than maxDelayMs after its boundary, a second
// skipped or shown late, samples that did not decode.
std::string SecondsFault(const SecondsReport& r, size_t minChanges, double maxDelayMs);

}  // namespace harness

#endif
