// The tray follows the session's D-Bus tray hosts as they come and go; a wrong turn leaves the
// user with no icon at all, or two.

#include "shell/tray_road.hpp"
#include "unit/case_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor::shell {
namespace {

// Each value names one input the test loop feeds to the tracker. The three read events answer a
// read that the tracker asked for, and they are tagged with a watch number.
enum class Event {
    no_watcher,
    watcher_appeared,
    read_registered,        // the answer for the current watcher: a host is registered
    read_unregistered,      // the answer for the current watcher: no host
    stale_read_registered,  // an answer about the watcher before the current one
    host_registered,
    host_unregistered,
};

// One event, plus what must hold right after it: the road the tracker is on, whether its
// publication changed, and whether it asked for a read.
struct Step {
    Event event;
    TrayRoad road;
    bool registers;      // items register with the watcher (again) after this event
    bool reads = false;  // the tracker asks to read whether a host is registered
};

// A named sequence of steps, run against a fresh tracker. PrintTo makes gtest print only the name
// instead of dumping the steps.
struct Case {
    std::string name;
    std::vector<Step> steps;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

using enum Event;
// Short aliases keep each table row on one line.
constexpr auto undecided = TrayRoad::undecided;
constexpr auto sni = TrayRoad::status_notifier;
constexpr auto x11 = TrayRoad::x11;

// Each case is run from a new tracker in row order. In
// "AWatcherWithAHostGivesTheStatusNotifierOnceRead", the watcher appearing leaves the road
// undecided and asks for a read. The registered answer then moves the road to sni and changes the
// publication.
const std::vector<Case> k_cases = {
    {"NoWatcherAtStartGivesTheX11Tray", {{no_watcher, x11, false}}},
    {"AWatcherWithAHostGivesTheStatusNotifierOnceRead",
     {{watcher_appeared, undecided, false, true}, {read_registered, sni, true}}},
    {"AWatcherWithoutAHostGivesTheX11Tray",
     {{watcher_appeared, undecided, false, true}, {read_unregistered, x11, false}}},
    {"AHostStartedAfterTheApplicationGetsTheIcon",
     {{no_watcher, x11, false},
      {watcher_appeared, x11, false, true},
      {read_registered, sni, true}}},
    {"AHostRegisteringWithAWaitingWatcherGetsTheIcon",
     {{watcher_appeared, undecided, false, true},
      {read_unregistered, x11, false},
      {host_registered, sni, true}}},
    {"AWatcherThatLeavesAndReturnsGetsTheIconAgain",
     {{watcher_appeared, undecided, false, true},
      {read_registered, sni, true},
      {no_watcher, x11, false},
      {watcher_appeared, x11, false, true},
      {read_registered, sni, true}}},
    {"AHostThatLeavesAndReturnsGetsTheIconAgain",
     {{watcher_appeared, undecided, false, true},
      {read_registered, sni, true},
      {host_unregistered, sni, false, true},
      {read_unregistered, x11, false},
      {host_registered, sni, true}}},
    {"AHostLeavingWhileAnotherStaysKeepsTheIconWhereItIs",
     {{watcher_appeared, undecided, false, true},
      {read_registered, sni, true},
      {host_unregistered, sni, false, true},
      {read_registered, sni, false}}},
    {"ASecondHostRegisteringChangesNothing",
     {{watcher_appeared, undecided, false, true},
      {read_registered, sni, true},
      {host_registered, sni, false}}},
    {"AWatcherReplacedWithoutAGapGetsTheIconAgain",
     {{watcher_appeared, undecided, false, true},
      {read_registered, sni, true},
      {watcher_appeared, sni, false, true},
      {read_registered, sni, true}}},
    {"AnAnswerAboutAWatcherThatWentIsDropped",
     {{watcher_appeared, undecided, false, true},
      {no_watcher, x11, false},
      {stale_read_registered, x11, false},
      {watcher_appeared, x11, false, true},
      {stale_read_registered, x11, false},
      {read_unregistered, x11, false}}},
    {"HostSignalsWithoutAWatcherAreIgnored",
     {{no_watcher, x11, false}, {host_registered, x11, false}, {host_unregistered, x11, false}}},
};

class TrayHostTrackerTest : public testing::TestWithParam<Case> {};

TEST_P(TrayHostTrackerTest, TakesTheRoadTheBusReports) {
    TrayHostTracker tracker;
    for (std::size_t index = 0; index < GetParam().steps.size(); ++index) {
        const auto& step = GetParam().steps[index];
        // The publication is snapshotted before the event, so that a change after it can be read
        // as "items must register again".
        const auto before = tracker.publication();
        // Only watcher_appeared and host_unregistered return a Next, so every other event leaves
        // this at nothing and is expected not to ask for a read.
        auto next = TrayHostTracker::Next::nothing;
        switch (step.event) {
            case no_watcher:
                tracker.no_watcher();
                break;
            case watcher_appeared:
                next = tracker.watcher_appeared();
                break;
            case read_registered:
                // Read answers are tagged with the tracker's current watch(), as an answer for the
                // present watcher would be.
                tracker.hosts_read(tracker.watch(), true);
                break;
            case read_unregistered:
                tracker.hosts_read(tracker.watch(), false);
                break;
            case stale_read_registered:
                // watch() - 1 names the watcher before the current one, and the tracker must drop
                // its answer. In "AnAnswerAboutAWatcherThatWentIsDropped" such an answer leaves
                // the road at x11 with no new publication, both before and after a new watcher
                // appears.
                tracker.hosts_read(tracker.watch() - 1, true);
                break;
            case host_registered:
                tracker.host_registered();
                break;
            case host_unregistered:
                next = tracker.host_unregistered();
                break;
        }
        // The trace is set after the event, so the three expectations below report a failure with
        // the 1-based step number.
        SCOPED_TRACE("step " + std::to_string(index + 1));
        EXPECT_EQ(tracker.road(), step.road);
        EXPECT_EQ(tracker.publication() != before, step.registers);
        EXPECT_EQ(next == TrayHostTracker::Next::read_hosts, step.reads);
    }
}

// Each case runs as its own instance, named through test::CaseName().
INSTANTIATE_TEST_SUITE_P(Events, TrayHostTrackerTest, testing::ValuesIn(k_cases), test::CaseName());

}  // namespace
}  // namespace quor::shell
