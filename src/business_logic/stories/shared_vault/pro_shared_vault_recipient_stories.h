#pragma once
// The organisation recipients screens' actions on a shared vault of the current vault: invite
// colleagues by address, grant or withdraw the manager right, exclude a member, leave. Each writes
// its name to the local log first and runs behind the loading overlay with the synchronisation
// indicator; failures are reported under the story's name.
#include "business_logic/external_models/pro_server_records.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>

namespace vornalis {

// Every address is tried, in order; one whose invitation fails with a failure of the application's
// family goes to `onAddressError` (and is reported) without stopping the others. The all-done
// callback and a successful indicator only when every address was invited; when some failed the
// indicator shows a failure and `onAddressError` has named each of them. Any other failure stops
// the loop and goes to `onError`.
QCoro::Task<void> storyProSharedVaultAddRecipients(QStringList emails, std::function<void()> onError,
                                                   std::function<void(QString, std::exception_ptr)> onAddressError,
                                                   std::function<void(QString)> onAddressSuccess,
                                                   std::function<void()> onAllDone, std::int64_t sharedVaultId);
// `onError` gets the failure when it belongs to the application's family, nothing otherwise.
QCoro::Task<void> storyProSharedVaultMakeOwner(std::function<void(std::exception_ptr)> onError,
                                               std::function<void()> onSuccess,
                                               ProSharedVaultRecipientWithEmail recipient, std::int64_t sharedVaultId);
QCoro::Task<void> storyProSharedVaultRemoveOwnership(std::function<void(std::exception_ptr)> onError,
                                                     std::function<void()> onSuccess,
                                                     ProSharedVaultRecipientWithEmail recipient,
                                                     std::int64_t sharedVaultId);
QCoro::Task<void> storyProSharedVaultExcludeRecipient(std::function<void()> onError, std::function<void()> onSuccess,
                                                      ProSharedVaultRecipientWithEmail recipient,
                                                      std::int64_t sharedVaultId);
QCoro::Task<void> storyProSharedVaultLeave(std::int64_t myRecipientId, std::function<void()> onError,
                                           std::function<void()> onSuccess, std::int64_t sharedVaultId);

} // namespace vornalis
