#include "shell/user_gestures.hpp"

#include <gtest/gtest.h>

namespace quor::shell {
namespace {

using namespace std::chrono_literals;
using Clock = UserGestures::Clock;

TEST(UserGestures, APressLetsEachUseThroughOnceForFiveSeconds) {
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
        EXPECT_EQ(gestures.available(GestureUse::pop_up, pressed + c.after), c.available)
            << c.after.count() << " ms";
        EXPECT_EQ(gestures.take(GestureUse::pop_up, pressed + c.after), c.available);
        EXPECT_FALSE(gestures.take(GestureUse::pop_up, pressed + c.after)) << "spent";
        // The other use has its own share of the press.
        EXPECT_EQ(gestures.take(GestureUse::outside_link, pressed + c.after), c.available);
    }
}

TEST(UserGestures, NoPressNoUseAndANewPressGivesOneMore) {
    UserGestures gestures;
    const Clock::time_point start{};
    EXPECT_FALSE(gestures.take(GestureUse::pop_up, start));
    gestures.note_press(start);
    gestures.note_press(start + 10ms);  // two presses before the page acts are one use
    EXPECT_TRUE(gestures.take(GestureUse::pop_up, start + 1s));
    EXPECT_FALSE(gestures.take(GestureUse::pop_up, start + 1s));
    gestures.note_press(start + 2s);
    EXPECT_TRUE(gestures.take(GestureUse::pop_up, start + 6s)) << "counted from the new press";
}

}  // namespace
}  // namespace quor::shell
