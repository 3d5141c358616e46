/*
 * Keeps one table of session kinds by name, which registration fills and the lookups read to list
 * the kinds or make a session.
 */
#include "session.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "process.h"

namespace harness {

namespace {

std::map<std::string, SessionKind>& Kinds() {
  // Built on first use, so that a kind registering during another file's static initialisation
  // finds it ready, whatever order the files initialise in.
  static std::map<std::string, SessionKind> kinds;
  return kinds;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, SessionInput input) {
  // Indexed by the enum's value, so the order must stay SessionInput's.
  static const char* const kInputs[] = {"Key",         "AltKey", "LeftButton", "MiddleButton",
                                        "RightButton", "Motion", "Focus"};
  return os << kInputs[(int)input];
}

std::vector<SessionInput> EverySessionInput() {
  return {SessionInput::Key,          SessionInput::AltKey,      SessionInput::LeftButton,
          SessionInput::MiddleButton, SessionInput::RightButton, SessionInput::Motion,
          SessionInput::Focus};
}

std::vector<std::string> Session::Program(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {SaverPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A name already taken keeps its first kind, and the result is false.
bool RegisterSession(const SessionKind& kind) { return Kinds().emplace(kind.name, kind).second; }

std::vector<std::string> SessionNames() {
  std::vector<std::string> names;
  for (const auto& [name, kind] : Kinds()) names.push_back(name);
  return names;
}

// Throws on an unknown name. The reference outlives later registrations, since a map's elements do
// not move.
const SessionKind& FindSession(const std::string& name) {
  auto it = Kinds().find(name);
  if (it == Kinds().end()) throw std::runtime_error("no session " + name);
  return it->second;
}

std::unique_ptr<Session> MakeSession(const std::string& name, int width, int height) {
  return FindSession(name).make(width, height);
}

}  // namespace harness
