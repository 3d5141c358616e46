// The X11 saver hosts' command lines, translated into the Windows form, and
// the choice of window system they and the environment make.
#include <gtest/gtest.h>

#include <map>

#include "backends.h"
#include "hosts.h"

namespace {

struct HostCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  const char* saverWindow;        // $XSCREENSAVER_WINDOW, null when unset
  std::vector<std::string> expected;
};

std::ostream& operator<<(std::ostream& os, const HostCase& c) { return os << c.name; }

class HostArgumentsTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostArgumentsTest, BecomeTheWindowsCommandLine) {
  const HostCase& c = GetParam();
  std::vector<std::string> args = {"vesmor"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::vector<std::string> expected = {"vesmor"};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  EXPECT_EQ(X11HostArguments(args, c.saverWindow), expected);
}

using V = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostArgumentsTest,
    ::testing::Values(
        // xscreensaver: the saver in its window, or full screen without one.
        HostCase{"RootInTheHostsWindowHex", {"--root"}, "0x1a00007", {"/p", "27262983"}},
        HostCase{"RootInTheHostsWindowDecimal", {"-root"}, "27262983", {"/p", "27262983"}},
        HostCase{"RootWithoutAWindow", {"--root"}, nullptr, {"/s"}},
        HostCase{"RootSingleDash", {"-root"}, nullptr, {"/s"}},
        // The settings program's preview: --window-id wins over --root.
        HostCase{"WindowIdHex", {"--window-id", "0x2C00003"}, nullptr, {"/p", "46137347"}},
        HostCase{"WindowIdUpperCaseHex", {"-window-id", "0X2c00003"}, nullptr, {"/p", "46137347"}},
        HostCase{"WindowIdDecimal", {"-window-id", "46137347"}, nullptr, {"/p", "46137347"}},
        HostCase{"WindowIdAppendedToRoot",
                 {"--root", "--window-id", "0x400001"},
                 "0x1a00007",
                 {"/p", "4194305"}},
        // xsecurelock: no argument, the window in the environment.
        HostCase{"NoArgumentWithAWindow", {}, "0x600002", {"/p", "6291458"}},
        HostCase{"NoArgumentWithoutAWindow", {}, nullptr, {}},
        // Ids that are not numbers name no window.
        HostCase{"WindowIdNotANumber", {"--window-id", "window"}, nullptr, {"/p", "0"}},
        HostCase{"WindowIdTrailingText", {"--window-id", "123abc"}, nullptr, {"/p", "0"}},
        HostCase{"WindowIdBareHexPrefix", {"--window-id", "0x"}, nullptr, {"/p", "0"}},
        HostCase{"WindowIdTooLarge", {"--window-id", "0x100000000"}, nullptr, {"/p", "0"}},
        HostCase{"WindowIdMissing", {"--window-id"}, nullptr, {"/p", "0"}},
        HostCase{"EnvironmentNotANumber", {"--root"}, "nowhere", {"/p", "0"}},
        // Hack options that do not apply are dropped wherever they stand.
        HostCase{"IgnoredBeforeRoot", {"-fps", "--install", "-root"}, nullptr, {"/s"}},
        HostCase{"IgnoredAfterWindowId",
                 {"--window-id", "0x10", "-mono", "--visual", "default", "-pair"},
                 nullptr,
                 {"/p", "16"}},
        HostCase{"OnlyIgnoredWithAWindow", {"-no-fps", "-noinstall"}, "0x10", {"/p", "16"}},
        HostCase{"IgnoredAroundWindowsOption", {"--fps", "/s", "-visual", "best"}, nullptr, {"/s"}},
        // Everything else follows the Windows rules, also with a window set.
        HostCase{"WindowsSaver", {"/s"}, "0x10", {"/s"}},
        HostCase{"WindowsPreview", {"/p", "500"}, nullptr, {"/p", "500"}},
        HostCase{"UnknownOptionKept", {"--help"}, nullptr, {"--help"}},
        HostCase{"PreviewLetterNotPair", {"-p", "77"}, nullptr, {"-p", "77"}}),
    [](const ::testing::TestParamInfo<HostCase>& p) { return p.param.name; });

struct SystemCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  const char* saverWindow;        // $XSCREENSAVER_WINDOW, null when unset
  const char* waylandDisplay;     // $WAYLAND_DISPLAY, null when unset
  const char* display;            // $DISPLAY, null when unset
  std::vector<std::string> expected;
  const char* chosen = nullptr;  // $VESMOR_BACKEND, null when unset
  bool said = false;             // the choice could not be followed, and why is said
};

std::ostream& operator<<(std::ostream& os, const SystemCase& c) { return os << c.name; }

class WindowSystemTest : public ::testing::TestWithParam<SystemCase> {};

TEST_P(WindowSystemTest, AreTriedInTheOrderTheHostAndTheEnvironmentSay) {
  const SystemCase& c = GetParam();
  std::vector<std::string> args = {"vesmor"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::map<std::string, const char*> env = {{"XSCREENSAVER_WINDOW", c.saverWindow},
                                            {"WAYLAND_DISPLAY", c.waylandDisplay},
                                            {"DISPLAY", c.display},
                                            {"VESMOR_BACKEND", c.chosen}};
  std::string why;
  std::vector<std::string> names;
  for (const WindowSystem* system : WindowSystemsToTry(
           args, [&](const char* name) { return env.count(name) ? env[name] : nullptr; }, &why))
    names.push_back(system->name);
  EXPECT_EQ(names, c.expected);
  EXPECT_EQ(!why.empty(), c.said) << why;
}

const std::vector<std::string> kX11 = {"x11"}, kWayland = {"wayland"},
                               kWaylandThenX11 = {"wayland", "x11"},
                               kX11ThenWayland = {"x11", "wayland"};

INSTANTIATE_TEST_SUITE_P(
    Systems, WindowSystemTest,
    ::testing::Values(
        // A Wayland session: the saver itself is Wayland's, X11 where
        // Wayland has no display.
        SystemCase{"NoArgument", {}, nullptr, "wayland-1", ":0", kWaylandThenX11},
        SystemCase{"Saver", {"/s"}, nullptr, "wayland-1", ":0", kWaylandThenX11},
        SystemCase{"SaverDash", {"-S"}, nullptr, "wayland-1", ":0", kWaylandThenX11},
        SystemCase{"Configure", {"/c"}, nullptr, "wayland-1", ":0", kWaylandThenX11},
        SystemCase{"NoX11Display", {"/s"}, nullptr, "wayland-1", nullptr, kWayland},
        SystemCase{"EmptyX11Display", {}, nullptr, "wayland-1", "", kWayland},
        // Any X11 host convention wins over it.
        SystemCase{"Root", {"--root"}, nullptr, "wayland-1", ":0", kX11},
        SystemCase{"RootSingleDash", {"-root"}, nullptr, "wayland-1", ":0", kX11},
        SystemCase{"WindowId", {"-window-id", "0x10"}, nullptr, "wayland-1", ":0", kX11},
        SystemCase{"WindowIdAfterOptions",
                   {"-fps", "--window-id", "16"},
                   nullptr,
                   "wayland-1",
                   ":0",
                   kX11},
        SystemCase{"SaverWindowInTheEnvironment", {}, "0x10", "wayland-1", ":0", kX11},
        SystemCase{"Preview", {"/p", "16"}, nullptr, "wayland-1", ":0", kX11},
        SystemCase{"PreviewUpperCase", {"-P", "16"}, nullptr, "wayland-1", ":0", kX11},
        // Without a Wayland display: X11, whatever the command line.
        SystemCase{"OnlyX11", {}, nullptr, nullptr, ":0", kX11},
        SystemCase{"NoDisplayAtAll", {}, nullptr, nullptr, nullptr, kX11},
        SystemCase{"EmptyWaylandDisplay", {"/s"}, nullptr, "", ":0", kX11},
        // "p" only counts as the mode, first.
        SystemCase{"PNotFirst", {"/s", "p"}, nullptr, "wayland-1", ":0", kWaylandThenX11},
        // VESMOR_BACKEND puts the one it names first, the others after it;
        // one that cannot be followed is said, and the order is the table's.
        SystemCase{"ChosenX11", {}, nullptr, "wayland-1", ":0", kX11ThenWayland, "x11"},
        SystemCase{"ChosenX11AnyCase", {}, nullptr, "wayland-1", ":0", kX11ThenWayland, "X11"},
        SystemCase{"ChosenWayland", {}, nullptr, "wayland-1", ":0", kWaylandThenX11, "wayland"},
        SystemCase{
            "ChosenWaylandWithoutACompositor", {}, nullptr, nullptr, ":0", kX11, "wayland", true},
        SystemCase{
            "ChosenX11WithoutAServer", {}, nullptr, "wayland-1", nullptr, kWayland, "x11", true},
        SystemCase{"ChosenUnknown", {}, nullptr, "wayland-1", ":0", kWaylandThenX11, "mir", true},
        SystemCase{"ChosenEmpty", {}, nullptr, "wayland-1", ":0", kWaylandThenX11, ""},
        SystemCase{"ChosenWaylandForAHostsWindow",
                   {"--root"},
                   nullptr,
                   "wayland-1",
                   ":0",
                   kX11,
                   "wayland",
                   true}),
    [](const ::testing::TestParamInfo<SystemCase>& p) { return p.param.name; });

}  // namespace
