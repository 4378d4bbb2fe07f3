#pragma once
// Renaming a personal vault: only its description in the vault list changes (the name is local to
// this device).
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>

namespace vornalis {

QCoro::Task<void> storyRenamePersoVault(QString newName, std::function<void()> onError, std::function<void()> onSuccess,
                                        std::function<void()> onNameTaken, std::int64_t vaultIndex);

} // namespace vornalis
