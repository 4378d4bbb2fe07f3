#pragma once
// Creating a brand-new personal vault from the vault-creation screen.
#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace vornalis {

struct CreatePersoVaultCallbacks {
    std::function<void(const QString& name)> onNameTaken;
    std::function<void(const QString& name)> onVaultCreated;
    std::function<void()> onSuccess;
    // Given the failure when it belongs to the application's family.
    std::function<void(std::exception_ptr error)> onVornalisError;
    std::function<void()> onOtherError;
};

QCoro::Task<void> storyCreatePersoVault(QString name, CreatePersoVaultCallbacks callbacks);

} // namespace vornalis
