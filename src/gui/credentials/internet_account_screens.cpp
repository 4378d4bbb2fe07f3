/*
 * Puts the account form inside two navigator screens, one that adds an account and one that edits
 * an existing one. The form hands its values to the screen's submit, which turns Save off and
 * starts a story; the story's callbacks decide what follows. A refusal turns Save on again with
 * the form still open, and a success returns to the vault. The callbacks may run after the user
 * has left, so those that touch the screen go through a QPointer.
 */
#include "gui/credentials/internet_account_screens.h"

#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/credentials/totp_widgets.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/credential_screen_parts.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/shell/vault_home.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornalis {

void openInternetAccountCreation(std::optional<TotpInitialData> totpInitialData)
{
    navigateTo(std::make_unique<InternetAccountCreationScreen>(std::move(totpInitialData)));
}

void openInternetAccountEdition(const QString& accountId)
{
    navigateTo(std::make_unique<InternetAccountEditionScreen>(accountId));
}

InternetAccountCreationScreen::InternetAccountCreationScreen(std::optional<TotpInitialData> totpInitialData,
                                                             QWidget* parent)
    : Screen(parent)
{
    auto* layout = screenColumn(this, new AppBar(l10n().new_account(), true, this));
    std::optional<InternetAccountState> start;
    if (totpInitialData) {
        // An account made from a setup link: its issuer and account name, its key, no address.
        start.emplace();
        start->name = totpInitialData->issuer;
        // A link without an account name leaves the login empty for the user to fill in.
        start->login = totpInitialData->accountName.value_or(QString());
        start->parentID = QStringLiteral("0_0");
        start->totp = totpInitialData->descriptor;
    }
    // The form gets a bare pointer to a local, so it must take what it needs from it during
    // construction. The folder list is read once, here: one entry leaves nothing to choose, two or
    // more show the picker.
    m_form = new InternetAccountForm(
        start ? &*start : nullptr, [this](const InternetAccountFields& values) { submit(values); },
        {.enterMovesOn = true,
         .websiteSuggestionsShown = true,
         .folderPickerShown = flatFolderListState().value().size() > 1},
        this);
    layout->addWidget(m_form, 1);
}

QWidget* InternetAccountCreationScreen::firstFocus() { return m_form->nameField(); }

bool InternetAccountCreationScreen::hasUnsavedChanges() const { return m_form->isChanged(); }

void InternetAccountCreationScreen::submit(const InternetAccountFields& values)
{
    // Turned off before the story starts: were it done afterwards, a refusal reported at once
    // would turn Save on and this line would turn it off for good.
    m_form->setSubmitEnabled(false);
    const QPointer<InternetAccountCreationScreen> self(this);
    storyAddInternetAccount(
        values,
        [self] {
            showSaveRefused();
            if (self) {
                self->m_form->setSubmitEnabled(true);
            }
        },
        [self](const SaveOutcome& outcome) {
            // Outside the check on the screen, so the user learns the outcome even after leaving.
            showSaved(l10n().account_created(), outcome);
            if (self) {
                returnToVaultScreen(self);
            }
        });
}

InternetAccountEditionScreen::InternetAccountEditionScreen(QString accountId, QWidget* parent)
    : Screen(parent), m_accountId(std::move(accountId))
{
    auto* layout = screenColumn(this, new AppBar(l10n().account_edition(), true, this));
    // Looked up by the member: the parameter was moved from in the initialiser list and no longer
    // holds the id.
    const ViewModelPtr<InternetAccountState> account = useInternetAccount(m_accountId);
    // The folder picker keeps its default, off: an existing account changes folder through the
    // menu's move entry.
    m_form = new InternetAccountForm(
        account.get(), [this](const InternetAccountFields& values) { submit(values); },
        {.enterMovesOn = false, .websiteSuggestionsShown = false}, this);
    layout->addWidget(m_form, 1);
}

QWidget* InternetAccountEditionScreen::firstFocus() { return m_form->nameField(); }

bool InternetAccountEditionScreen::hasUnsavedChanges() const { return m_form->isChanged(); }

void InternetAccountEditionScreen::submit(const InternetAccountFields& values)
{
    m_form->setSubmitEnabled(false);
    const QPointer<InternetAccountEditionScreen> self(this);
    storyEditInternetAccount(
        m_accountId, values,
        [self] {
            showSaveRefused();
            if (self) {
                self->m_form->setSubmitEnabled(true);
            }
        },
        [self] {
            // The edits are recorded: the vault screen comes back while they synchronise.
            if (self) {
                returnToVaultScreen(self);
            }
        },
        [](const SaveOutcome& outcome) {
            // Runs once the screen has normally closed, hence no capture; an outcome that changed
            // nothing gets no toast.
            if (outcome.changed) {
                showSaved(l10n().account_edited(), outcome);
            }
        });
}

} // namespace vornalis
