// Messages as the tests see them: one a window heard (or the queue held,
// or a test sends), and the log the tests' window procedures record into.
#ifndef VESMOR_TESTS_MESSAGES_H
#define VESMOR_TESTS_MESSAGES_H

#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <vector>

// The window is left null where only one window's messages are compared.
struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  HWND hWnd = nullptr;
  bool operator==(const Message& o) const {
    return message == o.message && wParam == o.wParam && lParam == o.lParam && hWnd == o.hWnd;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Message& m) {
  os << "{0x" << std::hex << m.message << ", " << m.wParam << ", " << m.lParam << std::dec;
  if (m.hWnd) os << ", to " << (void*)m.hWnd;
  return os << "}";
}

// What windows heard, in order: only the messages it keeps (all of them
// where it keeps none in particular).
class MessageLog {
 public:
  MessageLog(std::initializer_list<UINT> kept = {}) : m_kept(kept) {}
  void Record(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_kept.empty() || std::find(m_kept.begin(), m_kept.end(), message) != m_kept.end())
      m_heard.push_back(Message{message, wParam, lParam, hWnd});
  }
  void Clear() { m_heard.clear(); }
  bool Empty() const { return m_heard.empty(); }
  // With the window that heard each.
  const std::vector<Message>& Heard() const { return m_heard; }
  // Without the windows, where one window's are compared; of the messages
  // listed only, where some are.
  std::vector<Message> Messages(std::initializer_list<UINT> only = {}) const {
    std::vector<Message> messages;
    for (Message m : m_heard)
      if (only.size() == 0 || std::find(only.begin(), only.end(), m.message) != only.end()) {
        m.hWnd = nullptr;
        messages.push_back(m);
      }
    return messages;
  }
  size_t Count(UINT message) const {
    return (size_t)std::count_if(m_heard.begin(), m_heard.end(),
                                 [&](const Message& m) { return m.message == message; });
  }
  bool Saw(const Message& m) const {
    return std::find(m_heard.begin(), m_heard.end(), m) != m_heard.end();
  }

 private:
  std::vector<UINT> m_kept;
  std::vector<Message> m_heard;
};

#endif
