#pragma once
// The shared in-window dialogs that screens await: confirmation (and its deletion form),
// information and the one-field text edition.
#include "gui/shell/questions.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vornalis {

// Asks `question`: true on confirm; false on cancel, Escape or a click outside. Labels are shown as
// given. What confirming puts at stake (`stakeOf`) decides where the keyboard starts: on confirming
// when nothing is at stake, else on the cancelling choice, so that a hasty Return deletes, revokes,
// grants or discloses nothing; and how confirming is drawn: red when it deletes or loses something,
// orange when it hands something over or changes someone's rights.
QCoro::Task<bool> showConfirmationDialog(Question question, QString cancelLabel, QString message, QString confirmLabel,
                                         std::optional<QString> title = std::nullopt,
                                         std::optional<QString> warningMessage = std::nullopt);
// "CANCEL" and a red "DELETE"; "CANCEL" has the focus.
QCoro::Task<bool> showDeletionConfirmationDialog(Question question, QString message,
                                                 std::optional<QString> title = std::nullopt);
// Asks before a changed form is left: "Stay on page" (focused) or "Leave page"; true to leave.
QCoro::Task<bool> confirmDiscardChanges();
// Asked before a lock the user asks for (in the window or from a browser) would lose changes that
// only memory keeps; answers true to lock anyway. The focus is on keeping the vault open, which
// loses nothing.
QCoro::Task<bool> confirmLockLosingUnsentChanges();
// The same before quitting Vornalis; true to quit anyway. The focus is on keeping Vornalis open.
QCoro::Task<bool> confirmQuitLosingUnsentChanges();
// The same before closing the window, which leaves the open vaults to their automatic lock; true to
// close anyway. The focus is on keeping the window open.
QCoro::Task<bool> confirmCloseLosingUnsentChanges();
// The title, the message and "OK"; completes when it closes.
QCoro::Task<void> showInformationDialog(QString message, QString title);
// Answers the error to show under a text, or none when the text is valid.
using TextValidator = std::function<std::optional<QString>(const QString& text)>;

// One required field labelled `label`; "SAVE" (or Enter) answers its text, "CANCEL" nothing. A
// click outside does not close it. Once the field is not empty, `validator` (when given) decides
// too; the field checks itself as soon as the user has edited it.
QCoro::Task<std::optional<QString>> showTextEditionDialog(QString label, QString initialValue = QString(),
                                                          TextValidator validator = {});

} // namespace vornalis
