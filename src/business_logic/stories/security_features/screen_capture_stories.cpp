#include "business_logic/stories/security_features/screen_capture_stories.h"

#include "business_logic/platform_and_web_services/platform_facts/vornalis_platform_channel.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/deadline_timer.h"

#include <memory>

namespace vornalis {

namespace {

const QString kSetPreventScreenCapture = QStringLiteral("setPreventScreenCapture");

std::unique_ptr<DeadlineTimer>& allowanceTimer()
{
    static std::unique_ptr<DeadlineTimer> timer;
    return timer;
}

// Turns protection on and publishes it (the channel's "enableScreenshotProtection").
QCoro::Task<void> protect()
{
    co_await VornalisPlatformChannel::disableScreenCapture();
    ScreenCaptureStories::preventScreenCaptureState().setValue(true);
}

QCoro::Task<void> endAllowance(std::function<void()> onProtected)
{
    std::exception_ptr failure;
    try {
        co_await protect();
        if (onProtected) {
            onProtected();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, kSetPreventScreenCapture);
    }
}

} // namespace

ValueNotifier<bool>& ScreenCaptureStories::preventScreenCaptureState()
{
    static ValueNotifier<bool> state(true);
    return state;
}

bool ScreenCaptureStories::isAllowanceRunning()
{
    return allowanceTimer() && allowanceTimer()->isActive();
}

QCoro::Task<void> ScreenCaptureStories::setPreventScreenCapture(std::optional<std::chrono::seconds> allowance,
                                                                std::function<void()> onAllowed,
                                                                std::function<void()> onProtected, bool prevent)
{
    addLog(kSetPreventScreenCapture);
    std::exception_ptr failure;
    try {
        if (prevent) {
            allowanceTimer().reset();
            co_await protect();
            if (onProtected) {
                onProtected();
            }
        } else if (allowance) {
            co_await VornalisPlatformChannel::enableScreenCapture();
            preventScreenCaptureState().setValue(false);
            allowanceTimer() = std::make_unique<DeadlineTimer>([onProtected] {
                auto ending = endAllowance(onProtected);
                Q_UNUSED(ending);
            });
            allowanceTimer()->start(*allowance);
            if (onAllowed) {
                onAllowed();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, kSetPreventScreenCapture);
    }
}

QCoro::Task<void> ScreenCaptureStories::maybeActivateScreenProtection()
{
    const QString name = QStringLiteral("maybeActivateScreenProtection");
    addLog(name);
    std::exception_ptr failure;
    try {
        if (preventScreenCaptureState().value()) {
            co_await VornalisPlatformChannel::disableScreenCapture();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, name);
    }
}

} // namespace vornalis
