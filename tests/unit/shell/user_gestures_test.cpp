#include "shell/user_gestures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor::shell {
namespace {

using namespace std::chrono_literals;
using Clock = UserGestures::Clock;

TEST(UserGestures, APressThePageHasGotLetsEachUseThroughOnceForFiveSeconds) {
    const Clock::time_point pressed{};
    struct Case {
        std::chrono::milliseconds after;
        bool available;
    };
    // A pop-up a sign-in library opens after a fetch, a timer of a second, or four seconds on.
    for (const Case& c : {Case{0ms, true}, Case{50ms, true}, Case{1s, true}, Case{4s, true},
                          Case{5s, true}, Case{5001ms, false}, Case{60s, false}}) {
        UserGestures gestures;
        gestures.note_press(pressed);
        gestures.note_press_seen();
        EXPECT_EQ(gestures.available(GestureUse::pop_up, pressed + c.after), c.available)
            << c.after.count() << " ms";
        EXPECT_EQ(gestures.take(GestureUse::pop_up, pressed + c.after), c.available);
        EXPECT_FALSE(gestures.take(GestureUse::pop_up, pressed + c.after)) << "spent";
        // The other use has its own share of the press.
        EXPECT_EQ(gestures.take(GestureUse::outside_link, pressed + c.after), c.available);
    }
}

// Each step is a press the input counts at a time in ms, the page reporting one it got, or a
// request of the page at a time and whether it is granted.
struct Step {
    enum Kind { press, seen, take } kind;
    int at_ms = 0;
    bool granted = false;
};

TEST(UserGestures, EachGrantSpendsOnePressThePageHasGot) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"no press, no grant", {{Step::take, 0, false}}},
        {"a press the page has not got yet lets nothing through",
         {{Step::press, 0}, {Step::take, 10, false}, {Step::seen}, {Step::take, 20, true}}},
        {"a burst from one press gets one grant",
         {{Step::press, 0},
          {Step::seen},
          {Step::take, 10, true},
          {Step::take, 11, false},
          {Step::take, 12, false}}},
        // A busy machine: the second press is counted before the page's requests from the first
        // arrive; the burst spends the first only, the request after the second press gets it.
        {"two quick presses counted before the page asks give a grant each, a burst one",
         {{Step::press, 0},
          {Step::press, 1000},
          {Step::seen},
          {Step::take, 1500, true},
          {Step::take, 1501, false},
          {Step::take, 1502, false},
          {Step::seen},
          {Step::take, 1600, true},
          {Step::take, 1601, false}}},
        // A click into a frame, then a key whose handler asks again and again: one grant.
        {"presses the page got before it asks are spent together",
         {{Step::press, 0},
          {Step::seen},
          {Step::press, 500},
          {Step::seen},
          {Step::take, 600, true},
          {Step::take, 601, false},
          {Step::press, 2000},
          {Step::seen},
          {Step::take, 2100, true}}},
        {"a pending press is kept while an earlier one is spent",
         {{Step::press, 0},
          {Step::seen},
          {Step::take, 10, true},
          {Step::press, 3000},
          {Step::seen},
          {Step::take, 7000, true}}},
        {"a press is over after five seconds even when unspent",
         {{Step::press, 0},
          {Step::seen},
          {Step::press, 4000},
          {Step::seen},
          {Step::take, 6000, true},
          {Step::take, 6001, false}}},
        // A press the page never got (a key the engine kept) must not cost the next one its grant.
        {"a press the page never got costs the next one nothing",
         {{Step::press, 0}, {Step::press, 4900}, {Step::seen}, {Step::take, 5200, true}}},
        {"a report of a press the input never counted opens nothing",
         {{Step::seen}, {Step::press, 10}, {Step::take, 20, false}}},
    };
    for (const auto& c : cases) {
        UserGestures gestures;
        const Clock::time_point start{};
        for (std::size_t n = 0; n < c.steps.size(); ++n) {
            const Step& step = c.steps[n];
            const auto at = start + std::chrono::milliseconds(step.at_ms);
            switch (step.kind) {
                case Step::press:
                    gestures.note_press(at);
                    break;
                case Step::seen:
                    gestures.note_press_seen();
                    break;
                case Step::take:
                    EXPECT_EQ(gestures.take(GestureUse::outside_link, at), step.granted)
                        << c.name << ", step " << n;
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace quor::shell
