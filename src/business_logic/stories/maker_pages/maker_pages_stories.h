#pragma once
// The maker's pages that the application opens in the browser. Failures are reported under the
// story's name and nothing else happens.
#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <optional>

namespace vornalis {

// The browser-extension download page ("/download/" on the maker's web site).
QCoro::Task<void> storyOpenUrl();
// The release notes ("/resources/release-notes/app" on the maker's web site).
QCoro::Task<void> storyOpenReleaseNotes();
// The bytes of one of the maker's documents (a PDF the window shows); nothing when the download
// fails. Never throws.
QCoro::Task<std::optional<QByteArray>> fetchMakerDocument(QUrl url);

} // namespace vornalis
