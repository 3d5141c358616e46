// The backend the process runs on, and the one it runs on until the process
// entry installs one: a window system with no display, as a Windows program
// started with no desktop to show on would find.
#include <vector>

#include "core.h"

namespace {

class NoDisplay : public Backend {
 public:
  const char* Name() override { return "none"; }
  bool Connect() override { return false; }
  void ReadEvents() override {}
  void RoundTrip() override {}
  void Flush() override {}
  bool EventsWaiting() override { return false; }
  int Fd() override { return -1; }
  CoreWindow* NewWindow(const CoreWindow&, const WNDCLASSA&, DWORD, int, int, HWND, HWND*,
                        std::string& why) override {
    why = "no display";
    return nullptr;
  }
  void DropWindow(HWND) override {}
  void Show(HWND, bool) override {}
  void Activate(HWND) override {}
  void Move(HWND, int, int, int, int) override {}
  bool ForeignClientRect(HWND, LPRECT, std::string& why) override {
    why = "no display";
    return false;
  }
  bool Offset(HWND, HWND, POINT*, std::string& why) override {
    why = "no display";
    return false;
  }
  void SetCursor(HWND, HCURSOR) override {}
  HGLRC CreateContext(HWND) override { return nullptr; }
  bool MakeCurrent(HWND, HGLRC) override { return false; }
  bool SwapBuffers(HWND) override { return false; }
};

NoDisplay s_noDisplay;
Backend* s_backend = &s_noDisplay;

// Backend calls running (one may call the core, which calls the backend
// again), and what each outermost one reported, in order: a call made while
// another's reports are delivered has a batch of its own.
int s_calls = 0;
std::vector<std::vector<std::function<void()>>> s_batches;

}  // namespace

void CoreSetBackend(Backend* backend) { s_backend = backend ? backend : &s_noDisplay; }

BackendCall::BackendCall() {
  if (s_calls++ == 0) s_batches.emplace_back();
}

BackendCall::~BackendCall() {
  if (--s_calls > 0) return;
  std::vector<std::function<void()>> batch = std::move(s_batches.back());
  s_batches.pop_back();
  for (auto& delivery : batch) delivery();
}

Backend* BackendCall::operator->() const { return s_backend; }

BackendCall CoreBackend() { return BackendCall(); }

bool CoreKeep(std::function<void()> delivery) {
  if (s_calls == 0) return false;
  s_batches.back().push_back(std::move(delivery));
  return true;
}
