#pragma once
// The shared in-window dialogs that screens await: confirmation (and its deletion form),
// information and the one-field text edition.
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
// The title, the message and "OK"; completes when it closes.
QCoro::Task<void> showInformationDialog(QString message, QString title);
// One required field labelled `label`; "SAVE" (or Enter) answers its text, "CANCEL" nothing. A
// click outside does not close it.
QCoro::Task<std::optional<QString>> showTextEditionDialog(QString label, QString initialValue = QString());

} // namespace vornalis
