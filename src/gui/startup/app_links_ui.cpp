/*
 * Connects the link stories of the business logic, which know no screens, to the dialogs, pages
 * and toasts that serve them. Each use function fills the static callbacks of its stories; from
 * then on a story calls them when it needs an answer or has an outcome to report. Questions are
 * answered through coroutines, so the story waits while the user decides, and outcomes mostly
 * become toasts. The connector, contact and one-time password links share chooseVaultForLink, and
 * the password links also share confirmLink.
 */
#include "gui/startup/app_links_ui.h"

#include "business_logic/stories/connectors/connector_stories.h"
#include "business_logic/stories/failure_notice_text.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "business_logic/stories/trusted_contact/trusted_contact_stories.h"
#include "gui/contacts/contacts.h"
#include "gui/credentials/credentials.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/organisation/organisation.h"
#include "gui/shell/completion.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/root_view.h"
#include "gui/shell/vault_unlock.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace vornalis {

namespace {

using VaultChoice = std::pair<std::optional<std::int64_t>, bool>;

// Lets the business logic word a failure through errorSentence without depending on the interface.
class LocalisedFailureWording final : public FailureWording {
public:
    QString sentence(const std::exception_ptr& failure) const override { return errorSentence(failure); }
};

// The full-page chooser: the chosen vault (unlocked and opened) and whether it belongs to an
// organisation, or nothing when the user leaves it.
QCoro::Task<VaultChoice> chooseVaultForLink(QString title, bool personalVaultsOnly)
{
    // A guarded pointer: the navigator may be destroyed during the wait below, hence the second
    // check after it.
    const QPointer<Navigator> shown = windowNavigator();
    if (!shown) {
        co_return VaultChoice{std::nullopt, false};
    }
    // A link that started the program comes before the first screen: the chooser goes above it.
    co_await untilTheFirstScreen(shown);
    if (!shown) {
        co_return VaultChoice{std::nullopt, false};
    }
    // Both callbacks hold a copy of the completion that is awaited below, so whichever runs
    // answers this coroutine. Choosing the organisation vault of index 3 gives {3, true}; leaving
    // gives no index and false.
    const Completion<VaultChoice> answer;
    auto showing = showVaultChooser(
        [answer] {
            answer.complete(VaultChoice{std::nullopt, false});
        },
        [answer](std::int64_t index, bool isPro) {
            answer.complete(VaultChoice{index, isPro});
        },
        personalVaultsOnly, std::move(title));
    // The chooser's task is deliberately not awaited: a QCoro task starts at once and runs on when
    // its handle is dropped. What counts here is the answer, which need not wait for the chooser
    // to finish. If no chooser is installed, the cancel callback has already run by now and the
    // wait ends immediately.
    Q_UNUSED(showing);
    const std::optional<VaultChoice> chosen = co_await answer;
    // A wait that ends without a value counts as leaving the chooser.
    co_return chosen.value_or(VaultChoice{std::nullopt, false});
}

QCoro::Task<bool> confirmLink(QString message)
{
    // Without a window nobody can be asked, and an unasked question counts as a refusal.
    if (!windowNavigator()) {
        co_return false;
    }
    const AppLocalizations& texts = l10n();
    co_return co_await showConfirmationDialog(Question::useOneTimePasswordLink, texts.link_cancel(), message,
                                              texts.link_ok());
}

void useConnectorLinks()
{
    ConnectorStories::onRequestChooseVault = [] {
        // Personal and organisation vaults are both offered, so the answer keeps its second part,
        // which tells them apart.
        return chooseVaultForLink(l10n().choose_vault_for_connector(), false);
    };
    ConnectorStories::onNotAPartnerError = [] { VornalisNotifications::info(l10n().not_a_partner()); };
    ConnectorStories::onRequestAccountNameForAutoImport = [](std::optional<QString> host) {
        // A link that names no host opens the page with an empty title to fill in.
        return showRequestConnectorAccountTitlePage(host.value_or(QString()));
    };
    ConnectorStories::onImportDataError = [](QString error) {
        VornalisNotifications::error(l10n().connector_import_error(error));
    };
    ConnectorStories::onAccountCreationError = [](QString error) {
        VornalisNotifications::error(l10n().connector_link_creation_error(error));
    };
    ConnectorStories::onAccountCreationSuccess = [](QString name, SaveOutcome outcome) {
        // The outcome goes along with the sentence so that the notice can reflect how the save
        // went, not only that the account was imported.
        showSaved(l10n().connector_account_imported(name), outcome, NotificationType::info);
    };
    ConnectorStories::onGoToCreateConnectorAccount = [](QString url, QString buttonId,
                                                        QList<ButtonFieldDeclaration> fields) {
        openConnectorAccountCreation(std::move(url), std::move(buttonId), std::move(fields));
    };
    ConnectorStories::onConnectError = [](QString error) {
        VornalisNotifications::error(l10n().connector_connect_error(error));
    };
    // The failure's own sentence, in the user's language, after the toasts' prefixes too.
    installFailureWording(std::make_shared<LocalisedFailureWording>());
    ConnectorStories::onLinkStoryError = [](std::exception_ptr failure) {
        VornalisNotifications::error(errorSentence(failure));
    };
}

void useContactLinks()
{
    ContactProtocolCallbacks::onBadFormat = [] { VornalisNotifications::error(l10n().contact_link_bad_format()); };
    // Only personal vaults are offered here, so the organisation flag would always be the same and
    // the index alone is returned. No index means the user left. The lambda captures nothing,
    // which matters for a coroutine: captures live in the lambda object, not in the coroutine's
    // frame.
    ContactProtocolCallbacks::requestChooseVaultToUnlock = []() -> QCoro::Task<std::optional<std::int64_t>> {
        const VaultChoice choice = co_await chooseVaultForLink(l10n().choose_vault_for_contact(), true);
        co_return choice.first;
    };
    ContactProtocolCallbacks::onSuccess = [](TrustedContactData data) { openNewContactNaming(std::move(data)); };
    ContactProtocolCallbacks::onSelfInvitationError = [] { VornalisNotifications::error(l10n().contact_link_self()); };
    ContactProtocolCallbacks::onInvitationRevokedError = [] {
        VornalisNotifications::error(l10n().contact_link_revoked());
    };
    ContactProtocolCallbacks::badCodeError = [] { VornalisNotifications::error(l10n().contact_link_bad_code()); };
}

void useTotpLinks()
{
    // As for connectors, either kind of vault can be chosen, and the pair is passed on unchanged.
    TotpLinkStory::requestChooseVault = [] { return chooseVaultForLink(l10n().choose_vault_for_totp(), false); };
    TotpLinkStory::onStartInternetAccountCreation = [](TotpInitialData data) { openInternetAccountCreation(data); };
    // The two confirmations go through the public functions below, so that the same questions can
    // be put from elsewhere.
    TotpLinkStory::requestConfirmationToEditAccount = [](QString name, QString login) {
        return confirmAddingTotpKeyToAccount(std::move(name), std::move(login));
    };
    TotpLinkStory::requestConfirmationToCreateAccount = [] { return confirmCreatingAccountForTotpKey(); };
    // The account's name is left unused: the sentence shown does not mention it.
    TotpLinkStory::onAccountEdited = [](QString, SaveOutcome outcome) {
        showSaved(l10n().totp_link_account_edited(), outcome);
    };
    TotpLinkStory::onAccountUpdateError = [] { VornalisNotifications::error(l10n().totp_link_update_error()); };
    // `list` arrives as finished text and is placed into the question as it is; the answer is true
    // only if the user confirms.
    TotpLinkStory::onRequestConfirmationToEditAnExistingAccount = [](QString list) {
        return confirmLink(l10n().totp_link_edit_existing(list));
    };
    TotpLinkStory::onRequestToPickAnAccount = [](InternetAccountStateList matches) {
        return showInternetAccountPicker(std::move(matches));
    };
}

} // namespace

// The sentence is built before the first suspension, and confirmLink takes it by value, so nothing
// refers back to the caller's strings while the dialog is open.
QCoro::Task<bool> confirmAddingTotpKeyToAccount(QString accountName, QString login)
{
    co_return co_await confirmLink(l10n().totp_link_edit_account(accountName, login));
}

QCoro::Task<bool> confirmCreatingAccountForTotpKey()
{
    co_return co_await confirmLink(l10n().totp_link_create_account());
}

void useProSetupLinks()
{
    // The screen checks the link's address by itself, as if the user had typed it.
    ProSetupStory::onLinkParseSuccess = [](QString url) { openProVaultCreation(std::move(url)); };
}

// The four groups set separate callbacks, so their order does not matter. Calling this again
// merely assigns the same handlers anew.
void useAppLinks()
{
    useProSetupLinks();
    useConnectorLinks();
    useContactLinks();
    useTotpLinks();
}

} // namespace vornalis
