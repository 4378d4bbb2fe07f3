/*
 * Opens two fixed pages of the maker's web site through one shared helper that runs as a story,
 * and downloads documents outside the story frame, where a failure becomes an empty result.
 */
#include "business_logic/stories/maker_pages/maker_pages_stories.h"

#include "business_logic/platform_and_web_services/desktop/url_opening.h"
#include "business_logic/platform_and_web_services/http/proxied_request.h"
#include "business_logic/stories/story_frame.h"

namespace vornalis {

namespace {

QCoro::Task<void> openMakerPage(QString path, QString storyName)
{
    auto story = runStory(
        std::move(storyName),
        [path](StoryRun&) -> QCoro::Task<void> {
            // The path is appended to the base as it stands, so the paths passed in bring their
            // own leading slash.
            const QString base = co_await makerWebsiteBaseUrl();
            auto opening = serviceOpenUrl(base + path);
            co_await std::move(opening);
        },
        {}, backgroundStoryOptions(false));
    co_await std::move(story);
}

} // namespace

QCoro::Task<void> storyOpenUrl()
{
    auto opening = openMakerPage(QStringLiteral("/download/"), QStringLiteral("storyOpenUrl"));
    co_await std::move(opening);
}

QCoro::Task<void> storyOpenReleaseNotes()
{
    auto opening =
        openMakerPage(QStringLiteral("/resources/release-notes/app"), QStringLiteral("storyOpenReleaseNotes"));
    co_await std::move(opening);
}

QCoro::Task<std::optional<QByteArray>> fetchMakerDocument(QUrl url)
{
    std::optional<QByteArray> body;
    try {
        // A successful download with an empty body still answers a value; callers must test the
        // optional, not the size.
        body = co_await ProxiedRequest::getBytes(url);
    } catch (...) {
        // The screen offers to try again: a failed download is no fault of ours.
        body.reset();
    }
    co_return body;
}

} // namespace vornalis
