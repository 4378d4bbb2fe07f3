#pragma once
// What a screen shows once a story has saved a change, from the outcome the story frame gives its
// answer (SaveOutcome), and what it shows when the story refused the change:
//
//     storyAddIban(fields,
//                  [self] { showSaveRefused(); if (self) self->enableSave(); },     // nothing kept
//                  [self](const SaveOutcome& outcome) {
//                      showSaved(l10n().iban_created(), outcome);                   // saved
//                      if (self) returnToVaultScreen(self);
//                  });
//
// A change kept on this device is saved, whatever the server did with it: its screen is done, and
// says why the change is not synchronised when the server refused it (a server out of reach shows
// on the synchronisation indicator), and that locking or quitting loses it when only memory keeps
// it until the server is reached (and why, when this device's disk refused to keep it). Only a
// refusal of the change itself keeps a form open.
#include "business_logic/stories/story_frame.h"
#include "gui/kit/notifications.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vornalis {

// What the outcome says beside the success: the server's refusal, and that the change is saved on
// this device only until the server is reached (a lock or a quit before then loses it).
QList<QPair<QString, NotificationType>> notSynchronisedNotices(const SaveOutcome& outcome);
// `savedText` alone, or `savedText` and the notices of the outcome together.
void showSaved(const QString& savedText, const SaveOutcome& outcome, NotificationType type = NotificationType::success);
// As showSaved, and while the change has not reached the server, `untilSynchronised` after the
// success: what stays as it was on the server meanwhile (the recipients of an un-share keep access).
void showSavedUntilSynchronised(const QString& savedText, const QString& untilSynchronised, const SaveOutcome& outcome);
// For a screen that has shown its own success: the outcome's notices (when there are some) join
// the toasts on screen.
void addNotSynchronisedReason(const SaveOutcome& outcome);
// From a story's failure answer: the sentence of the failure that refused the change; with
// `ownWords`, those unless this device refused the write (the disk full, a folder that cannot be
// written to), whose sentence says why.
void showSaveRefused(const std::optional<QString>& ownWords = std::nullopt);
// From a story's failure answer, for a change the server has to make: the screen's own words, and
// why when the server refused it (this device revoked, the app too old...); the disk's refusal is
// said in its own sentence alone. A server out of reach shows on the synchronisation indicator.
void showFailedWithReason(const QString& ownWords);

} // namespace vornalis
