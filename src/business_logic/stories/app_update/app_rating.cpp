/*
 * Decides whether this run may ask for a rating, puts the question through the caller's function
 * and opens the store page on a "yes". Two states work together: saved preferences hold the run
 * count and dates across runs, while RatingRun holds what is known for this run only. The first
 * request prepares that state; later requests just read it.
 */
#include "business_logic/stories/app_update/app_rating.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/time_source.h"
#include "business_logic/stories/app_update/app_update_stories.h"
#include "vornalis_core/vornalis_platform.h"

#include <chrono>

namespace vornalis {

namespace {

struct RatingRun {
    bool initialised = false;
    bool mayAsk = false;
    bool asking = false;
};

RatingRun& ratingRun()
{
    static RatingRun run;
    return run;
}

// Runs to count, and days to wait, before a question.
constexpr std::int64_t kOpeningsBeforeAsking = 5;
constexpr std::int64_t kQuietDays = 30;

DateTime ratingNow()
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeSource().now().time_since_epoch());
    return DateTime::fromMicrosecondsSinceEpoch(micros.count(), false);
}

// Once per run: counts the run and decides whether it may ask.
QCoro::Task<void> prepareRating()
{
    RatingRun& run = ratingRun();
    // Set before the first co_await: a second request made during the preparation must not count
    // the run twice. That request finds mayAsk still false and gives up.
    run.initialised = true;
    if (!AppRating::canRateApp()) {
        co_return;
    }
    try {
        if (!co_await VornalisPlatform::isRatingPromptAvailable()) {
            co_return;
        }
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("AppRating._init"), ReportLevel::warning);
        co_return;
    }
    AppRatingPrefs prefs = co_await AppRatingPersistor::get();
    const DateTime now = ratingNow();
    const std::int64_t threshold = now.microsecondsSinceEpoch() - kQuietDays * 24 * 3600 * std::int64_t(1000000);
    // Compares the count saved by earlier runs, before this one is added: a saved 5 is not enough,
    // 6 is. Both dates must also be older than 30 days.
    const bool mayAsk = prefs.nbOpenings > kOpeningsBeforeAsking
        && prefs.firstCheckDate.microsecondsSinceEpoch() < threshold
        && prefs.lastRequestDate.microsecondsSinceEpoch() < threshold;
    prefs.nbOpenings += 1;
    if (mayAsk) {
        // Saved before any question is shown, so the quiet days start even if nobody answers.
        prefs.lastRequestDate = now;
    }
    co_await AppRatingPersistor::set(prefs);
    // Comes after the save: if saving fails, the run does not ask, as the next run would not know
    // of it.
    run.mayAsk = mayAsk;
}

} // namespace

bool AppRating::canRateApp() { return VornalisPlatform::isStoreApp(); }

QCoro::Task<void> AppRating::storyRequestReviewOnce(Ask ask)
{
    addLog(QStringLiteral("storyRequestReviewOnce"));
    RatingRun& run = ratingRun();
    bool markedAsking = false;
    try {
        if (!run.initialised) {
            co_await prepareRating();
        }
        if (!run.mayAsk || run.asking) {
            co_return;
        }
        run.asking = true;
        markedAsking = true;
        // Without an open vault, the user is treated as a personal one.
        const std::optional<CurrentVault> current = currentVault().value();
        const bool isPerso = !current || !current->isPro;
        const std::optional<bool> answer = co_await ask(isPerso);
        run.asking = false;
        markedAsking = false;
        // A dismissed question leaves mayAsk true, so a later request in this run can ask again.
        if (!answer) {
            co_return;
        }
        // Cleared before the page opens, so a failure to open it does not bring the question back.
        run.mayAsk = false;
        if (*answer) {
            co_await openAppStorePage();
        }
    } catch (...) {
        // Clears the flag only if this call set it; otherwise it could free a question that
        // another call still has on screen.
        if (markedAsking) {
            run.asking = false;
        }
        reportExceptionInBackground(std::current_exception(), QStringLiteral("AppRating.storyRequestReviewOnce"));
    }
}

QCoro::Task<void> AppRating::storyOpenStore()
{
    addLog(QStringLiteral("storyOpenStore"));
    try {
        co_await openAppStorePage();
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("AppRating.storyOpenStore"));
    }
}

void AppRating::resetForTests() { ratingRun() = RatingRun{}; }

} // namespace vornalis
