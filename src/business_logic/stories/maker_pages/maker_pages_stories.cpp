#include "business_logic/stories/maker_pages/maker_pages_stories.h"

#include "business_logic/platform_and_web_services/desktop/url_opening.h"
#include "business_logic/services/error_reporter.h"

namespace vornalis {

namespace {

QCoro::Task<void> openMakerPage(QString path, QString storyName)
{
    std::exception_ptr failure;
    try {
        const QString base = co_await makerWebsiteBaseUrl();
        auto opening = serviceOpenUrl(base + path);
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, storyName);
    }
}

} // namespace

QCoro::Task<void> storyOpenUrl()
{
    auto opening = openMakerPage(QStringLiteral("/download/"), QStringLiteral("storyOpenUrl"));
    co_await std::move(opening);
}

QCoro::Task<void> storyOpenReleaseNotes()
{
    auto opening = openMakerPage(QStringLiteral("/resources/release-notes/app"), QStringLiteral("storyOpenReleaseNotes"));
    co_await std::move(opening);
}

} // namespace vornalis
