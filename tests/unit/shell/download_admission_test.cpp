/*
 * Drives DownloadAdmission through scripted sequences of presses and download requests, one
 * parameterised case per sequence. The steps of a case run in order against a single admission
 * object, a single UserGestures record and a virtual clock that advances by each step's after
 * delay. A press records itself in the gestures through note_press and then note_press_seen. An
 * ask calls admit and compares the verdict. Because the admission and gestures objects persist
 * across steps, each expected verdict depends on the presses and grants that came before it.
 */
#include "shell/download_admission.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quor::shell {
namespace {

using namespace std::chrono_literals;

// The DownloadAsk fields are positional. The cases read the first as whether the document is
// trusted and the second as whether the request comes on the engine's gesture. Only
// kForeignTopDocument sets the third.
constexpr DownloadAsk kTrusted{true, false};
constexpr DownloadAsk kTrustedOnGesture{true, true};
constexpr DownloadAsk kForeign{false, false};
constexpr DownloadAsk kForeignOnGesture{false, true};
constexpr DownloadAsk kForeignTopDocument{false, false, true};

// The after delay is added to the clock before the step runs, so it counts from the previous step.
// expected is read only for asks.
struct Step {
    enum { press, ask } kind;
    DownloadAsk download = {};
    DownloadVerdict expected = DownloadVerdict::allowed;
    std::chrono::seconds after = 0s;  // since the previous step
};

struct AdmissionCase {
    const char* name;
    std::vector<Step> steps;
};

Step press() {
    return {Step::press};
}
Step ask(DownloadAsk download, DownloadVerdict expected, std::chrono::seconds after = 0s) {
    return {Step::ask, download, expected, after};
}

constexpr auto allowed = DownloadVerdict::allowed;
constexpr auto without_press = DownloadVerdict::refused_without_press;
constexpr auto burst = DownloadVerdict::refused_burst;

std::vector<Step> trusted_burst_then(std::vector<Step> rest) {
    // Fills exactly k_unpressed_burst unpressed trusted asks, all allowed. Whatever the constant's
    // value, the next unpressed trusted ask is then the first one past the limit.
    std::vector<Step> steps(DownloadAdmission::k_unpressed_burst, ask(kTrusted, allowed));
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

class DownloadAdmissionTest : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(DownloadAdmissionTest, DecidesEachDownloadInTurn) {
    DownloadAdmission admission;
    UserGestures gestures;
    auto now = DownloadAdmission::Clock::time_point{} + 1000s;
    std::size_t index = 0;
    // index counts presses as well as asks, so the step number in a failure message is the
    // position in the case's list.
    for (const Step& step : GetParam().steps) {
        now += step.after;
        if (step.kind == Step::press) {
            gestures.note_press(now);
            gestures.note_press_seen();
        } else {
            EXPECT_EQ(admission.admit(step.download, gestures, now), step.expected)
                << "step " << index;
        }
        ++index;
    }
}

// One press admits only one foreign ask, and pressing twice before an ask still admits just one. A
// trusted document on its gesture has no limit. After the burst, an ask 30s later is still
// refused, while a press restores the burst at once. An ask refused at 59s is followed by one
// allowed at 60s, only 1s later, so a refused ask does not restart the wait. The final lambda
// names each instantiation after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadAdmissionTest,
    ::testing::Values(
        AdmissionCase{"AnotherOriginsDocumentNeedsAPressAndTheEnginesGesture",
                      {ask(kForeign, without_press), ask(kForeignOnGesture, without_press), press(),
                       ask(kForeign, without_press), press(), ask(kForeignOnGesture, allowed)}},
        AdmissionCase{"OnePressLetsAnotherOriginsDocumentDownloadOnce",
                      {press(), ask(kForeignOnGesture, allowed),
                       ask(kForeignOnGesture, without_press), press(), press(),
                       ask(kForeignOnGesture, allowed), ask(kForeignOnGesture, without_press)}},
        AdmissionCase{"AnotherOriginsTopDocumentDownloadsOncePerPressInItsWindow",
                      {ask(kForeignTopDocument, without_press), press(),
                       ask(kForeignTopDocument, allowed), ask(kForeignTopDocument, without_press)}},
        AdmissionCase{"ATrustedDocumentDownloadsOnItsUsersGestureWithoutLimit",
                      {press(), ask(kTrustedOnGesture, allowed), ask(kTrustedOnGesture, allowed),
                       ask(kTrustedOnGesture, allowed)}},
        AdmissionCase{"ATrustedDocumentsDownloadsWithoutAPressAreBounded",
                      trusted_burst_then({ask(kTrusted, burst), ask(kTrusted, burst, 30s)})},
        AdmissionCase{"APressGivesTheBurstBack",
                      trusted_burst_then({ask(kTrusted, burst), press(), ask(kTrusted, allowed)})},
        AdmissionCase{"TheBurstComesBackOnceItsPeriodHasPassed",
                      trusted_burst_then({ask(kTrusted, burst, 59s), ask(kTrusted, allowed, 1s)})}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quor::shell
