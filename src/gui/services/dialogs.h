#pragma once
// The shared in-window dialogs that screens await: confirmation (and its deletion form) and
// information.
#include <QCoroTask>
#include <QString>

#include <optional>

namespace vornalis {

// True on confirm; false on cancel, Escape or a click outside. Labels are shown as given.
QCoro::Task<bool> showConfirmationDialog(QString cancelLabel, QString message, QString confirmLabel,
                                         std::optional<QString> title = std::nullopt,
                                         std::optional<QString> warningMessage = std::nullopt,
                                         bool destructive = false);
// "CANCEL" and a red "DELETE".
QCoro::Task<bool> showDeletionConfirmationDialog(QString message, std::optional<QString> title = std::nullopt);

} // namespace vornalis
