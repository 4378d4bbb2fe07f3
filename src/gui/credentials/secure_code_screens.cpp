/*
 * Connects the secure code form to the stories that add and edit a code, and builds the cards that
 * show one in the list. Both screens take the same path: the form calls submit, which turns Save
 * off and starts a story with one callback for a refusal and one for success. A refusal turns Save
 * on again with the typed values still in place; a success goes back to the vault. The callbacks
 * may run after the screen is gone, so they reach it through a QPointer.
 */
#include "gui/credentials/secure_code_screens.h"

#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/credentials/secure_code_form.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/credential_screen_parts.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/shell/vault_home.h"
#include "gui/theme/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornalis {

void openSecureCodeCreation() { navigateTo(std::make_unique<SecureCodeCreationScreen>()); }

void openSecureCodeEdition(const QString& codeId) { navigateTo(std::make_unique<SecureCodeEditionScreen>(codeId)); }

SecureCodeCreationScreen::SecureCodeCreationScreen(QWidget* parent) : Screen(parent)
{
    auto* layout = screenColumn(this, new AppBar(l10n().new_code_title(), true, this));
    // A null start state gives empty fields. The number of folders is read once, here: with 1
    // entry in the list there is no picker, with 2 there is one, and a later change of the list
    // does not alter an open form.
    m_form = new SecureCodeForm(
        nullptr, [this](const SecureCodeFields& values) { submit(values); },
        {.enterMovesOn = true, .folderPickerShown = flatFolderListState().value().size() > 1}, this);
    layout->addWidget(m_form, 1);
}

QWidget* SecureCodeCreationScreen::firstFocus() { return m_form->nameField(); }

bool SecureCodeCreationScreen::hasUnsavedChanges() const { return m_form->hasChanges(); }

void SecureCodeCreationScreen::submit(const SecureCodeFields& values)
{
    m_form->setSubmitEnabled(false);
    // Becomes null when the screen is destroyed, where a captured "this" would dangle. The notices
    // stand outside the test on it, so the user learns the result even after leaving the screen.
    const QPointer<SecureCodeCreationScreen> self(this);
    storyAddSecureCode(
        values,
        [self] {
            showSaveRefused();
            if (self) {
                self->m_form->setSubmitEnabled(true);
            }
        },
        [self](const SaveOutcome& outcome) {
            showSaved(l10n().code_created(), outcome);
            if (self) {
                returnToVaultScreen(self);
            }
        });
}

SecureCodeEditionScreen::SecureCodeEditionScreen(QString codeId, QWidget* parent)
    : Screen(parent), m_codeId(std::move(codeId))
{
    auto* layout = screenColumn(this, new AppBar(l10n().code_edition_title(), true, this));
    // May be null, in which case the form starts empty. The form copies the texts in its
    // constructor and does not keep the pointer, so holding it for this scope is enough, and a
    // later change of the stored code does not overwrite what is being typed.
    const ViewModelPtr<SecureCodeState> code = useSecureCode(m_codeId);
    // Enter saves from either line field here. With no picker, the parent the form started with is
    // handed back with the edited values.
    m_form = new SecureCodeForm(
        code.get(), [this](const SecureCodeFields& values) { submit(values); },
        {.enterMovesOn = false, .folderPickerShown = false}, this);
    layout->addWidget(m_form, 1);
}

QWidget* SecureCodeEditionScreen::firstFocus() { return m_form->nameField(); }

bool SecureCodeEditionScreen::hasUnsavedChanges() const { return m_form->hasChanges(); }

void SecureCodeEditionScreen::submit(const SecureCodeFields& values)
{
    m_form->setSubmitEnabled(false);
    const QPointer<SecureCodeEditionScreen> self(this);
    storyEditSecureCode(
        m_codeId, values,
        [self] {
            showSaveRefused();
            if (self) {
                self->m_form->setSubmitEnabled(true);
            }
        },
        [self](const SaveOutcome& outcome) {
            // Saving without any change returns to the vault with no notice.
            if (outcome.changed) {
                showSaved(l10n().code_edited(), outcome);
            }
            if (self) {
                returnToVaultScreen(self);
            }
        });
}

SecureCodeTileContent::SecureCodeTileContent(QString code, std::optional<QString> note, QWidget* parent)
    : QWidget(parent), m_code(std::move(code))
{
    const AppLocalizations& texts = l10n();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    m_card = new TileCard(texts.secure_code_label(), this);
    m_eye = makeSmallIconButton(Icon::visibility, QString(), m_card);
    // Reads m_code, not the code parameter, which was moved from in the initialiser list.
    m_copy = new ClipboardButton(m_code, texts.secure_code_label(), true, std::nullopt, m_card);
    m_card->addTrailing(m_eye);
    m_card->addTrailing(m_copy);
    // Copies the code itself and not the label's text, so it works while the card shows only
    // stars.
    m_card->setTapAction([this] { copyWithToast(m_code, l10n().secure_code_label(), true); });
    connect(m_eye, &QToolButton::clicked, this, [this] { setCodeHidden(!m_hidden); });
    column->addWidget(m_card);
    // An absent note and an empty one are treated alike: no card is made and noteCard() stays
    // null.
    if (note && !note->isEmpty()) {
        m_noteCard = new NoteCard(*note, this);
        column->addWidget(m_noteCard);
    }
    // Comes last because it writes to the card and the eye button, which must exist by then. It
    // gives the card its first value and the eye its first state.
    setCodeHidden(true);
}

void SecureCodeTileContent::setCodeHidden(bool hidden)
{
    m_hidden = hidden;
    m_card->setValue(hidden ? hideCharacters(m_code) : m_code);
    // While the code is hidden a screen reader gets the field's label in place of a row of stars;
    // once shown, it gets the code.
    m_card->valueLabel()->setAccessibleName(hidden ? l10n().secure_code_label() : m_code);
    setEyeButtonState(m_eye, hidden, l10n().secure_code_label().toLower());
}

} // namespace vornalis
