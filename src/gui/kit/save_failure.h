#pragma once
// What a form's screen shows when the story saving the form fails, from inside the story's error
// callback:
//
//     [self] {
//         const bool kept = showSaveFailure(l10n().account_created());
//         if (self && kept) {
//             returnToVaultScreen(self);                  // the change exists: the form is done
//         } else if (self) {
//             self->m_form->setSubmitEnabled(true);       // nothing was made: Save again
//         }
//     }
//
// The failure's own sentence shows in every case. A failure that came once the change was kept on
// this device (the server then refused to take it: the device revoked, the app too old) ends the
// form as saved, its success text shown with the sentence, so that no second Save makes the change
// again.
#include <QString>

#include <exception>

namespace vornalis {

// Answers whether the change was kept despite the failure being handled. `savedText` (the form's
// success text) shows only then.
bool showSaveFailure(const QString& savedText);
// For a failure that came once the change was kept (changesKeptDespite): `savedText`, then the
// failure's sentence, together.
void showKeptChange(const QString& savedText, const std::exception_ptr& failure);

} // namespace vornalis
