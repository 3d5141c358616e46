/*
 * Keeps the registry of session kinds and decides whether a kind can run a scenario. Each kind's
 * file calls RegisterSession during static initialisation; afterwards the kinds are listed by
 * name, looked up, and asked through Cannot before MakeSession builds one. The printed names of
 * inputs and capabilities also serve in the reasons Cannot gives, and they depend on the order of
 * the enums in the header.
 */
#include "session.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include "process.h"

namespace harness {

namespace {

// A static inside the function is built on first use, so a kind can register from another file's
// static initialiser whatever order the files are initialised in.
std::map<std::string, SessionKind>& Kinds() {
  static std::map<std::string, SessionKind> kinds;
  return kinds;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, SessionInput input) {
  // Indexed by the enum's value, so the names must stand in SessionInput's order.
  static const char* const kInputs[] = {"Key",         "AltKey", "LeftButton", "MiddleButton",
                                        "RightButton", "Motion", "Focus"};
  return os << kInputs[(int)input];
}

std::vector<SessionInput> EverySessionInput() {
  return {SessionInput::Key,          SessionInput::AltKey,      SessionInput::LeftButton,
          SessionInput::MiddleButton, SessionInput::RightButton, SessionInput::Motion,
          SessionInput::Focus};
}

std::ostream& operator<<(std::ostream& os, Can what) {
  static const char* const kNames[] = {"Key",           "AltKey",          "LeftButton",
                                       "MiddleButton",  "RightButton",     "Motion",
                                       "Focus",         "WatchEachSecond", "Signal",
                                       "ShallowScreen", "Layouts",         "OverlappingLayouts",
                                       "TellWindows",   "TellActive",      "TellLeftBehind",
                                       "KillEarly",     "Freeze",          "RunOnX11",
                                       "LendWindow",    "ChangeMonitors",  "UnplugMonitors",
                                       "Lock",          "Unlock",          "TellActivity",
                                       "IdleDaemon",    "FirstReportMoves"};
  // Checks the count only, against the last enumerator: a capability added after FirstReportMoves
  // must take its place here, and the order of the names is still to be kept by hand.
  static_assert(std::size(kNames) == (size_t)Can::FirstReportMoves + 1,
                "a name for every capability");
  return os << kNames[(int)what];
}

// Holds because Can begins with SessionInput's values in the same order; an input added to one
// must be added at the same place in the other.
Can Giving(SessionInput input) { return (Can)(int)input; }

// The first reason found is the answer: the kind being unavailable comes before any need, and the
// needs are then taken in the order given.
std::string Cannot(const SessionKind& kind, const std::vector<Can>& needs) {
  if (std::string why = kind.unavailable(); !why.empty()) return why;
  for (Can what : needs) {
    // A listed capability may still be missing on this machine, which cannotHere tells; an empty
    // answer moves on to the next need.
    if (kind.can.count(what)) {
      if (std::string why = kind.cannotHere(what); !why.empty()) return why;
      continue;
    }
    // TellWindows, TellActive and TellLeftBehind have no sentence of their own and reach the last
    // branch, which prints the name: "Kwin cannot TellWindows".
    std::ostringstream why;
    const std::string& k = kind.name;
    // Focus is the last of the inputs in Can, so everything up to it casts back to a SessionInput,
    // the reverse of Giving.
    if (what <= Can::Focus)
      why << k << " cannot give the input " << (SessionInput)(int)what;
    else if (what == Can::WatchEachSecond)
      why << k << "'s screen reads back too slowly to watch each second";
    else if (what == Can::Signal)
      why << "signals end the Linux program, which " << k << " does not run";
    else if (what == Can::ShallowScreen)
      why << k << " has no screen of 16 bits a pixel";
    else if (what == Can::Layouts)
      why << k << " has one screen only";
    else if (what == Can::OverlappingLayouts)
      why << k << " cannot lay its monitors over each other";
    else if (what == Can::KillEarly)
      why << k << " cannot kill its server at any moment of the program's start";
    else if (what == Can::Freeze)
      why << k << " cannot stop its server";
    else if (what == Can::LendWindow)
      why << k << " lends the program no other program's window";
    else if (what == Can::ChangeMonitors)
      why << k << " cannot change its monitors while the program runs";
    else if (what == Can::UnplugMonitors)
      why << k << " cannot unplug a monitor";
    else if (what == Can::Lock)
      why << k << " has no lock screen to lock it with";
    else if (what == Can::FirstReportMoves)
      why << k << " tells a window of the pointer resting under it as it maps";
    else if (what == Can::IdleDaemon)
      why << k << " has no idle daemon to start the saver";
    else if (what == Can::TellActivity)
      why << k << " tells its clients nothing of the user's activity";
    else if (what == Can::Unlock)
      why << k << "'s lock cannot be unlocked without a user";
    else if (what == Can::RunOnX11)
      why << k << "'s program does not run on X11";
    else
      why << k << " cannot " << what;
    return why.str();
  }
  return "";
}

std::vector<std::string> Session::Program(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {SaverPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

Process& Session::StartIdleDaemon(int seconds) {
  if (std::string missing = Missing("/usr/bin/swayidle", "swayidle"); !missing.empty())
    throw std::runtime_error(missing);
  std::string saver;
  // swayidle takes the command to run as a single argument, so the words of Program are joined
  // with one space between them and none in front.
  for (const std::string& arg : Program({})) saver += (saver.empty() ? "" : " ") + arg;
  // A second call replaces the process, and the reference returned by the first is then no longer
  // valid.
  m_idleDaemon =
      std::make_unique<Process>(std::vector<std::string>{"/usr/bin/swayidle", "-w", "timeout",
                                                         std::to_string(seconds), saver},
                                Env());
  return *m_idleDaemon;
}

bool RegisterSession(const SessionKind& kind) {
  // A copy, since the capabilities that follow from the makers are added to it before it is
  // stored.
  SessionKind registered = kind;
  // A maker is the kind's word that it can.
  if (kind.makeShallow) registered.can.insert(Can::ShallowScreen);
  if (kind.makeLayout) registered.can.insert(Can::Layouts);
  // emplace keeps the entry already there, so a second kind of the same name is dropped and the
  // result is false.
  return Kinds().emplace(kind.name, registered).second;
}

std::vector<std::string> SessionNames() {
  std::vector<std::string> names;
  for (const auto& [name, kind] : Kinds()) names.push_back(name);
  return names;
}

const SessionKind& FindSession(const std::string& name) {
  auto it = Kinds().find(name);
  if (it == Kinds().end()) throw std::runtime_error("no session " + name);
  // A std::map doesn't move its entries, so the reference stays good when more kinds are
  // registered.
  return it->second;
}

std::unique_ptr<Session> MakeSession(const std::string& name, int width, int height) {
  // Throws for an unknown name, and does not ask whether the kind is available: that is for
  // Cannot, beforehand.
  return FindSession(name).make(width, height);
}

}  // namespace harness
