#pragma once
// The maker's pages that the application opens in the browser. Failures are reported under the
// story's name and nothing else happens.
#include <QCoroTask>

namespace vornalis {

// The browser-extension download page ("/download/" on the maker's web site).
QCoro::Task<void> storyOpenUrl();
// The release notes ("/resources/release-notes/app" on the maker's web site).
QCoro::Task<void> storyOpenReleaseNotes();

} // namespace vornalis
