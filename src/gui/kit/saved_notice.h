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
// on the synchronisation indicator). Only a refusal of the change itself keeps a form open.
#include "business_logic/stories/story_frame.h"
#include "gui/kit/notifications.h"

#include <QString>

#include <optional>

namespace vornalis {

// `savedText` alone, or, when the server refused the change, `savedText` and the refusal's
// sentence together.
void showSaved(const QString& savedText, const SaveOutcome& outcome, NotificationType type = NotificationType::success);
// For a screen that has shown its own success: the refusal's sentence (when there is one) joins
// the toasts on screen.
void addNotSynchronisedReason(const SaveOutcome& outcome);
// From a story's failure answer: the sentence of the failure that refused the change; with
// `ownWords`, those unless this device refused the write (the disk full, a folder that cannot be
// written to), whose sentence says why.
void showSaveRefused(const std::optional<QString>& ownWords = std::nullopt);

} // namespace vornalis
