#pragma once
// The frame every credential, folder, selection and connector story runs in: a breadcrumb, the
// checks that may end the story quietly, the loading overlay and synchronisation indicator around
// the vault operations, and one failure path. A story never throws to its caller: whatever is
// thrown inside it (by an operation or by one of the screen's callbacks) hides the overlay, marks
// the indicator failed, is reported under the story's name and reaches the screen's error callback.
#include "business_logic/business_state/neighbours/vault_element_operations.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace vornalis {

// The loading overlay as one story holds it: a story hides it only if it showed it, at most once,
// and at the latest when it ends, so that no path (a failure thrown from anywhere included) leaves
// it up.
class LoaderHold {
public:
    LoaderHold() = default;
    LoaderHold(const LoaderHold&) = delete;
    LoaderHold& operator=(const LoaderHold&) = delete;
    ~LoaderHold();

    void show();
    void hide();

private:
    bool m_shown = false;
};

// What a story's body uses of the frame.
class StoryRun {
public:
    explicit StoryRun(QString name) : m_name(std::move(name)) {}
    const QString& name() const { return m_name; }

    // The overlay (unless `withOverlay` is false) and the indicator "syncing".
    void start(bool withOverlay = true);
    // The overlay hidden and the indicator "success".
    void succeed();
    // The overlay hidden, if this story showed it; the frame does it on any failure.
    void hideOverlay() { m_loader.hide(); }
    // The operations of the open vault; a missing current vault or vault throws.
    std::shared_ptr<VaultElementOperations> operations() const;

private:
    QString m_name;
    LoaderHold m_loader;
};

// How the frame hands a failure to the screen: after the report, with the thrown value.
using StoryFailureHandler = std::function<void(std::exception_ptr)>;
// Any failure goes to `onError`.
StoryFailureHandler plainFailure(std::function<void()> onError);
// A failure of the VornalisException family goes to `onUserError`, any other to `onError`.
StoryFailureHandler userErrorSplit(std::function<void()> onError, std::function<void(std::exception_ptr)> onUserError);

// While a story's failure callback runs, the failure it runs for; otherwise nothing. A screen whose
// error callback takes no argument shows with it the failure's own sentence (a refused save says
// that the disk is full, not only that an error occurred).
std::exception_ptr storyFailureBeingHandled();

struct StoryFrameOptions {
    bool breadcrumb = true;
    // The report's context when it is not the story's name.
    QString reportContext;
};

// Runs `body` in the frame. The body returns normally when the story ended, quietly or not; its
// callbacks of success are its own to call.
QCoro::Task<void> runStory(QString name, std::function<QCoro::Task<void>(StoryRun&)> body,
                           StoryFailureHandler onFailure, StoryFrameOptions options = {});

// The story of one operation of the open vault: the overlay and indicator around it, then
// `onSuccess`; any failure goes to `onError`.
using OpenVaultOperation = std::function<QCoro::Task<void>(std::shared_ptr<VaultElementOperations>)>;
QCoro::Task<void> runOperationStory(QString name, OpenVaultOperation operation, std::function<void()> onError,
                                    std::function<void()> onSuccess);

// A folder of a shared vault that this user does not own: nothing may be written into it.
bool isFolderOfAnotherOwner(const VaultElementOperations& vault, const FolderState& folder);
// The delete (move) operation of the element's kind; a folder: nothing.
QCoro::Task<void> deleteCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                            bool withSync);
QCoro::Task<void> moveCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                          QString folderId, bool withSync);

// The operations of a vault by index and kind; a vault that is not registered throws.
std::shared_ptr<VaultElementOperations> requireVaultOperations(std::int64_t index, bool isPro);
// The operations of the open vault; no current vault, or no vault under its index, throws.
std::shared_ptr<VaultElementOperations> requireCurrentVaultOperations();

} // namespace vornalis
