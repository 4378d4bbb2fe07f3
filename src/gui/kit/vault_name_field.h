#pragma once
// The name of a vault this device is about to hold (created, paired or recovered): its label, its
// field and the error shown as the user types.
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace vornalis {

// Why a name cannot be given to a new vault of this device: required, and not a name a personal
// vault of this device already has (compared exactly); none when it can.
std::optional<QString> vaultNameError(const QString& name);

// The vault-name field of the steps that add a vault: its label, the field (focused on arrival by
// its screen) and its error, shown as the user types. `check()` shows the error now and answers
// whether the name can be used.
struct VaultNameField {
    QLineEdit* field = nullptr;
    QLabel* error = nullptr;
    bool check() const;
};
VaultNameField addVaultNameField(QVBoxLayout* body, QWidget* parent);

} // namespace vornalis
