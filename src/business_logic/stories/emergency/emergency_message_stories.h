#pragma once
// The maker's incident notice: fetched while the window is visible, shown as a banner above every
// screen when it applies to this installation, and fetched again after the interval the server
// sets.
#include "business_logic/external_models/app_info_records.h"

#include <QCoroTask>
#include <exception>
#include <functional>
#include <memory>

namespace vornalis {

class EmergencyMessageFetcher {
public:
    virtual ~EmergencyMessageFetcher() = default;
    virtual QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() = 0;
};

// Asks the personal server registered in the service locator. Never throws: any failure (network,
// server, reply) is reported under "fetchEmergencyMessage" and answers no message, to be fetched
// again after 60 minutes, so an unreachable server removes the banner.
class HttpEmergencyMessageFetcher final : public EmergencyMessageFetcher {
public:
    QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() override;
};

class EmergencyMessageStories {
public:
    // The fetcher used by the stories; the personal server's unless replaced (tests).
    static void setEmergencyMessageFetcher(std::shared_ptr<EmergencyMessageFetcher> fetcher);

    // The window became visible: fetches now and then at each interval, unless a periodic fetch
    // already runs. Never throws: a failed cycle stops the periodic fetch until the next launch and
    // is reported.
    static QCoro::Task<void> launchEmergencyMessagePeriodicFetch();
    // The window was hidden: no further fetch until the next launch. The banner keeps its state.
    static void pauseEmergencyMessagePeriodicFetch();
    // The user tapped the banner: it folds or unfolds.
    static void toggleEmergencyMessageBanner();
    // Opens the message's link, which comes from the server: only a web address is handed to the
    // desktop; a refusal, or a desktop that cannot open it, goes to `onError`.
    static QCoro::Task<void> storyOpenMessageLink(QString link, std::function<void(std::exception_ptr)> onError);

    // Whether the message applies here now: app version within its range, now within its window
    // (publish date inclusive, end date exclusive), not hidden on Linux.
    static bool shouldShow(const EmergencyMessage& message);

    // Whether a periodic fetch runs, and whether its next fetch is armed (tests).
    static bool isRunning();
    static bool hasPendingTimer();
    // Stops everything and forgets the fetcher (a new run in tests).
    static void resetForTests();
};

} // namespace vornalis
