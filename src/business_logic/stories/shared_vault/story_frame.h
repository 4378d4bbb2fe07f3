#pragma once
// The frame every vault story runs in: the breadcrumb, the loading overlay and the synchronisation
// indicator around the operation, and on failure the awaited report under the story's name, then
// the error callback. Nothing propagates to the story's caller.
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>

namespace vornalis {

struct StoryFrame {
    QString name;
    std::function<void()> onError;
    std::function<void()> onSuccess;
    // When set, failures of the application's family go here (after the report) instead of onError.
    std::function<void(std::exception_ptr)> onUserError;
    bool breadcrumb = true;
    bool successFirst = false; // the success callback before the overlay goes
    bool syncIndicator = true;
    // Called after the breadcrumb: answers false to end the story silently (a refused
    // confirmation, a guard that called its own notice).
    std::function<QCoro::Task<bool>()> before;
};

// Runs `operation` in the frame.
QCoro::Task<void> runStoryFrame(StoryFrame frame, std::function<QCoro::Task<void>()> operation);

// The lighter frame of a story that runs one operation on the current vault: nothing without a
// current vault; the overlay and the synchronisation indicator around `operation` (given the
// vault's index); a failure settles both, goes to `onError`, then is reported in the background.
QCoro::Task<void> runCurrentVaultOperation(QString storyName, bool breadcrumb,
    std::function<void(std::exception_ptr)> onError, std::function<void()> onSuccess,
    std::function<QCoro::Task<void>(std::int64_t vaultIndex)> operation);

// Hands `onError` the failures of the application's family, and none for any other failure.
std::function<void(std::exception_ptr)> familyFailuresOnly(std::function<void(std::exception_ptr)> onError);

// The report of a story's failure, awaited; nothing when no reporter is registered.
QCoro::Task<void> reportStoryFailure(std::exception_ptr failure, QString storyName);

} // namespace vornalis
