#pragma once
// Asking a store user, once in a while, to rate the application: at most once per run, only after
// more than five runs that considered it, and never twice within 30 days of the first check or of
// the last run that decided to ask. Builds outside a store never ask.
#include <QCoroTask>

#include <functional>
#include <optional>

namespace vornalis {

class AppRating {
public:
    AppRating() = delete;

    // Puts the question; answers true (rate now), false (no) or nothing (dismissed).
    using Ask = std::function<QCoro::Task<std::optional<bool>>(bool isPerso)>;

    // Asks through `ask` when this run may ask and no question is on screen; "yes" opens the store
    // listing. A "yes" or a "no" ends the asking for the run; a dismissed question may come again.
    // Never throws: failures are reported under "AppRating.storyRequestReviewOnce".
    static QCoro::Task<void> storyRequestReviewOnce(Ask ask);
    // Never throws: failures are reported under "AppRating.storyOpenStore".
    static QCoro::Task<void> storyOpenStore();

    // Whether this install is the store build.
    static bool canRateApp();
    // A new run (tests).
    static void resetForTests();
};

} // namespace vornalis
