#pragma once
// The two stories of the organisation master-password reset screen: asking the server for a reset
// (the user then receives a code, or an administrator checks the request), and finishing it with
// the code: this device's backup gives the former password back, the vault is opened with it and
// encrypted again with a new one.
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace vornalis {

struct RequestProPasswordResetCallbacks {
    // The failure when it belongs to the application's family, else nothing.
    std::function<void(std::exception_ptr error)> onError;
    std::function<void()> onMailSent;
    std::function<void()> onPendingAdminCheck;
};

QCoro::Task<void> storyRequestMasterPasswordReset(RequestProPasswordResetCallbacks callbacks, std::int64_t vaultIndex);

struct VerifyProPasswordResetCallbacks {
    std::function<void(std::exception_ptr error)> onError;
    // The password is saved. `notDone` holds the steps that failed without undoing it (a shared
    // vault that did not open, a backup not deposited), each as a failure of the application's
    // family; they are taken up again by the next synchronisation. Empty when everything was done.
    std::function<void(std::vector<std::exception_ptr> notDone)> onSuccess;
    // The new master password, or nothing when the user left.
    std::function<QCoro::Task<std::optional<QString>>()> askNewPassword;
    std::function<void()> onDone;
};

QCoro::Task<void> storyVerifyMasterPasswordResetCode(VerifyProPasswordResetCallbacks callbacks, QString resetCode,
                                                     std::int64_t vaultIndex);

} // namespace vornalis
