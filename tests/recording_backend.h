// A backend with no window system behind it, for driving the core through
// its sinks: it records what the core asks of it, and reports what a test
// queues as the window system's events when the core reads them.
#ifndef VESMOR_RECORDING_BACKEND_H
#define VESMOR_RECORDING_BACKEND_H

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core.h"

class RecordingBackend : public Backend {
 public:
  // What the core asked, one line a call ("Show 0x100 activate").
  std::vector<std::string> calls;
  // Reported, one a read, as the window system's events.
  std::deque<std::function<void()>> events;
  bool connects = true;
  bool refuseWindows = false;  // NewWindow fails, saying so
  bool reading = false;        // inside ReadEvents

  const char* Name() override { return "recording"; }
  bool Connect() override { return connects; }
  void ReadEvents() override {
    if (events.empty()) return;
    std::function<void()> event = events.front();
    events.pop_front();
    reading = true;
    event();
    reading = false;
  }
  void RoundTrip() override {}
  void Flush() override {}
  bool EventsWaiting() override { return !events.empty(); }
  int Fd() override { return -1; }
  CoreWindow* NewWindow(const CoreWindow& record, const WNDCLASSA&, DWORD, int, int, HWND,
                        HWND* hWnd, std::string& why) override {
    calls.push_back("NewWindow");
    if (refuseWindows) {
      why = "refused by the test";
      return nullptr;
    }
    *hWnd = (HWND)(uintptr_t)(0x100 + 4 * m_next++);
    CoreWindow* window = new CoreWindow(record);
    window->glCapable = true;
    return window;
  }
  void DropWindow(HWND hWnd) override { calls.push_back("DropWindow " + Handle(hWnd)); }
  void Show(HWND hWnd, bool activate) override {
    calls.push_back("Show " + Handle(hWnd) + (activate ? " activate" : ""));
  }
  void Activate(HWND hWnd) override { calls.push_back("Activate " + Handle(hWnd)); }
  void Move(HWND hWnd, int x, int y, int width, int height) override {
    calls.push_back("Move " + Handle(hWnd) + " " + std::to_string(x) + "," + std::to_string(y) +
                    " " + std::to_string(width) + "x" + std::to_string(height));
  }
  bool ForeignClientRect(HWND, LPRECT, std::string& why) override {
    why = "no foreign windows here";
    return false;
  }
  // Every window of ours is at (0, 0); there are no foreign ones.
  bool Offset(HWND hWndFrom, HWND hWndTo, POINT* offset, std::string& why) override {
    for (HWND hWnd : {hWndFrom, hWndTo})
      if (hWnd && !CoreFindWindow(hWnd)) {
        why = Handle(hWnd) + " is no window";
        return false;
      }
    *offset = POINT{0, 0};
    return true;
  }
  void SetCursor(HWND hWnd, HCURSOR hCursor) override {
    calls.push_back("SetCursor " + Handle(hWnd) + (hCursor ? "" : " none"));
  }
  HGLRC CreateContext(HWND) override { return nullptr; }
  bool MakeCurrent(HWND, HGLRC) override { return false; }
  bool SwapBuffers(HWND) override { return false; }

  static std::string Handle(HWND hWnd) {
    char text[24];
    snprintf(text, sizeof text, "%#lx", (unsigned long)(uintptr_t)hWnd);
    return text;
  }

 private:
  int m_next = 0;
};

// The recording backend installed for as long as the object lives (a test
// fixture's member); the core starts afresh after it.
class InstalledRecordingBackend : public RecordingBackend {
 public:
  InstalledRecordingBackend() { CoreSetBackend(this); }
  ~InstalledRecordingBackend() override {
    CoreResetState();
    CoreSetBackend(nullptr);
  }
};

#endif
