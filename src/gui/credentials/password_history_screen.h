#pragma once
// The passwords an internet account has had, oldest first (the last one is the current password):
// each hidden until shown, with its date, a copy button and a button that restores it.
#include "business_logic/external_models/credential_records.h"
#include "gui/shell/navigator.h"

#include <functional>

namespace vornalis {

class PasswordHistoryScreen : public Screen {
    Q_OBJECT
public:
    PasswordHistoryScreen(QList<PasswordHistoryEntry> entries, std::function<void(const QString&)> onRestore,
                          QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("password_history"); }
};

} // namespace vornalis
