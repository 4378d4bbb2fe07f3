// Organisation vaults from the window, in English and in French, against the fake organisation
// server over real HTTP: set-up by address, e-mail and code from an empty data folder, the vault
// opening by itself, elements from the server, the offline copy and the notice, revocation, the
// password reset screen, and the members screens of a shared folder.
#include "clipboard_gui_fixture.h"
#include "payments_gui_support.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/raw_pro_vault_content.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/stories/pro_vault/pro_authentication_process.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/sync_button.h"
#include "gui/organisation/pro_reset_password_screen.h"
#include "gui/organisation/pro_setup_screens.h"
#include "gui/sharing/pro_shared_vault_screens.h"
#include "gui/sharing/sharing.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/shell/password_dialog.h"
#include "gui/vaults/create_vault_screens.h"
#include "gui/vaults/offline_warning.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/fake_org_server.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace vornalis::test {
namespace {

const QString kEmail = QStringLiteral("alice@org.example");
const QString kMasterPassword = QStringLiteral("Organisation master password 1!");

// --- The fields' rules, without a window ------------------------------------------------------------

TEST(OrgSetupFields, TheAddressFieldRefusesWhatCannotBeAnOrganisationServerBeforeAnyRequest)
{
    setAppLocale(QLocale(QLocale::English));
    const AppLocalizations& t = l10n();
    const struct {
        const char* text;
        std::optional<QString> error;
    } cases[] = {
        {"", t.field_required()},
        {"org.example", t.invalid_url()}, // no scheme
        {"https://", t.invalid_url()}, // no host
        {"ftp://org.example/1", t.invalid_url()}, // not http(s)
        {"http://org.example/1", t.pro_setup_url_https_only()},
        {"HTTP://org.example", t.pro_setup_url_https_only()},
        {"ahttpb://org.example", t.invalid_url()}, // a scheme that merely contains "http"
        {"https://org.example/1", std::nullopt},
        {"http://127.0.0.1:8080", std::nullopt}, // this machine
        {"http://[::1]:8080/2", std::nullopt},
        // A set-up link is judged by the server address it carries.
        {nullptr, t.pro_setup_url_https_only()},
    };
    for (const auto& c : cases) {
        // The set-up link is made on the maker's web application host.
        const QString text = c.text
            ? QString::fromUtf8(c.text)
            : QStringLiteral("https://%1/pro-setup?url=http%3A%2F%2Forg.example").arg(api::webAppHost());
        EXPECT_EQ(validateProSetupUrl(text), c.error) << text.toStdString();
    }
}

TEST(OrgSetupFields, TheEmailFieldAcceptsCapitalsAnywhere)
{
    setAppLocale(QLocale(QLocale::English));
    const AppLocalizations& t = l10n();
    const struct {
        const char* text;
        std::optional<QString> error;
    } cases[] = {
        {"", t.field_required()},
        {"alice", t.invalid_email()},
        {"alice@", t.invalid_email()},
        {"alice@org", t.invalid_email()},
        {"two words@org.example", t.invalid_email()},
        {"alice@org.example", std::nullopt},
        {"Alice@ORG.Example", std::nullopt},
        {" alice@org.example ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validateProEmail(QString::fromUtf8(c.text)), c.error) << c.text;
    }
}

// --- The screens ------------------------------------------------------------------------------------

class OrgVaultScreensTest : public ClipboardGuiTest {
protected:
    void SetUp() override
    {
        ClipboardGuiTest::SetUp();
        org.setBankConfig(QStringLiteral("Acme Bank"), std::nullopt, false);
        org.setAnyEmailAllowed(true);
    }
    void TearDown() override
    {
        ProVaultOrchestrator::onProVaultRevokedUIEffect = nullptr;
        ClipboardGuiTest::TearDown();
    }

    void start()
    {
        startInParamLanguage();
        ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
        server.registerProServer(org.baseUrl());
    }

    std::optional<ProVaultPublicDescription> proDescription() const
    {
        for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
            if (const auto* pro = description.pro()) {
                return *pro;
            }
        }
        return std::nullopt;
    }

    // Enrols this device through the story and opens the vault with its first master password,
    // current and shown on the vault screen.
    std::shared_ptr<ProVaultOrchestrator> openEnrolledVault()
    {
        bool ready = false;
        ProSetupStory::SubmitEmailCallbacks callbacks{
            [] { ADD_FAILURE() << "enrolment failed"; }, [](std::int64_t) { ADD_FAILURE() << "code asked"; },
            [](std::exception_ptr) { ADD_FAILURE() << "enrolment refused"; }, [&] { ready = true; }};
        await(ProSetupStory::proSetupSubmitEmail(ProVaultConfig{QStringLiteral("Acme Bank"), false}, kEmail,
                                                 org.baseUrl(), callbacks));
        EXPECT_TRUE(ready);
        // The list opens the vault by itself: its first master password is asked.
        chooseMasterPassword();
        EXPECT_NE(waitForScreen<VaultScreen>(), nullptr);
        return proVault(proDescription()->index);
    }

    void chooseMasterPassword()
    {
        auto* choose = waitForScreen<CreateMasterPasswordScreen>();
        ASSERT_NE(choose, nullptr);
        const QList<QLineEdit*> fields = choose->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 2);
        tabTo(fields[0]);
        typeText(kMasterPassword);
        tabTo(fields[1]);
        typeText(kMasterPassword);
        key(Qt::Key_Return);
    }

    void settle()
    {
        waitFor([] { return synchronizationState().value() != SyncState::syncing && !loadingState().value().shown; },
                10000);
        QTest::qWait(50);
    }

    void unlockWithPassword()
    {
        ASSERT_NE(waitForDialog<PasswordDialog>(), nullptr);
        typeText(kMasterPassword);
        key(Qt::Key_Return);
    }

    void lockVault(VaultScreen* screen)
    {
        settle();
        click(button(screen, texts().lock_vault()));
        ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
        // The organisation vault locks behind the overlay, after the list is back.
        settle();
    }

    QPushButton* proTile(VaultListScreen* list)
    {
        for (auto* b : list->findChildren<QPushButton*>()) {
            if (b->property("role").toString() == QLatin1String("proVault")) {
                return b;
            }
        }
        return nullptr;
    }

    bool offlineNoticeShown(QWidget* screen)
    {
        auto* notice = screen->findChild<OfflineWarning*>();
        return notice && notice->isVisibleTo(screen);
    }

    FakeOrgServer org;
};

TEST_P(OrgVaultScreensTest, SetUpByAddressAndCodeThenOfflineCopyThenRevocation)
{
    start();
    const AppLocalizations& t = texts();
    org.setNewDevicePolicy(FakeOrgServer::NewDevicePolicy::mailSent);

    // The kind of vault: the organisation one.
    click(button(waitForScreen<VaultListScreen>(), t.add_vault()));
    auto* kind = waitForScreen<CreateVaultScreen>();
    ASSERT_NE(kind, nullptr);
    QRadioButton* proChoice = nullptr;
    for (auto* radio : kind->findChildren<QRadioButton*>()) {
        if (radio->accessibleName() == t.pro_vault_label()) {
            proChoice = radio;
        }
    }
    ASSERT_NE(proChoice, nullptr);
    click(proChoice);
    EXPECT_EQ(kind->findChildren<QRadioButton*>().first()->isChecked(), false) << "one choice at a time";
    shot(QStringLiteral("90_create_vault_pro_choice"));
    click(button(kind, t.continue_label()));

    // The address: an http one is refused in the field, before any request.
    auto* address = waitForScreen<CreateProVaultScreen>();
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(focused(), address->urlField());
    org.clearCalls();
    typeText(QStringLiteral("http://org.example/1"));
    key(Qt::Key_Return);
    EXPECT_EQ(address->fieldError()->text(), t.pro_setup_url_https_only());
    EXPECT_TRUE(address->fieldError()->isVisible());
    shot(QStringLiteral("90_create_pro_vault_refused"));
    QTest::qWait(50);
    EXPECT_TRUE(org.calls().isEmpty());
    address->urlField()->selectAll();
    typeText(org.baseUrl());
    EXPECT_FALSE(address->fieldError()->isVisible());
    key(Qt::Key_Return);

    // The e-mail address, with the organisation's name.
    auto* emailStep = waitForScreen<ProVaultEmailSetupScreen>();
    ASSERT_NE(emailStep, nullptr);
    EXPECT_TRUE(showsText(emailStep, QStringLiteral("Acme Bank")));
    EXPECT_EQ(focused(), emailStep->emailField());
    typeText(QStringLiteral("alice@"));
    key(Qt::Key_Return);
    EXPECT_EQ(emailStep->fieldError()->text(), t.invalid_email());
    typeText(QStringLiteral("org.example"));
    shot(QStringLiteral("90_pro_vault_email_setup"));
    key(Qt::Key_Return);

    // The code sent by e-mail: a wrong one says why, another e-mail empties the field.
    auto* confirmation = waitForScreen<EmailConfirmationScreen>();
    ASSERT_NE(confirmation, nullptr);
    const auto waiting = proDescription();
    ASSERT_TRUE(waiting.has_value()) << "the device is registered before its confirmation";
    EXPECT_TRUE(showsText(confirmation, t.email_code_prompt(kEmail)));
    EXPECT_EQ(focused(), confirmation->codeField());
    typeText(QStringLiteral("00000000"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return confirmation->errorMessage()->isVisible(); }));
    EXPECT_FALSE(confirmation->errorMessage()->text().isEmpty());
    shot(QStringLiteral("91_email_confirmation_error"));
    click(confirmation->resendButton());
    ASSERT_TRUE(waitFor([&] { return toasts().contains(t.email_sent()); }));
    EXPECT_TRUE(confirmation->codeField()->text().isEmpty());
    EXPECT_FALSE(confirmation->errorMessage()->isVisible());
    EXPECT_EQ(focused(), confirmation->codeField());
    typeText(org.validationCode(kEmail, waiting->deviceId));
    key(Qt::Key_Return);

    // Back on the list, the vault opens by itself: its first master password must be strict.
    auto* choose = waitForScreen<CreateMasterPasswordScreen>();
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(navigator()->depth(), 2) << "the set-up screens are gone";
    chooseMasterPassword();
    auto* vaultScreen = waitForScreen<VaultScreen>();
    ASSERT_NE(vaultScreen, nullptr);
    const std::int64_t index = waiting->index;
    auto vault = proVault(index);
    ASSERT_NE(vault, nullptr);
    EXPECT_TRUE(vault->isUnlocked());
    EXPECT_FALSE(offlineNoticeShown(vaultScreen));
    // Its title: the PRO tag, then the organisation above the user's e-mail.
    ASSERT_TRUE(vaultScreen->proTitle()->isVisible());
    EXPECT_FALSE(vaultScreen->appBar()->titleLabel()->isVisible());
    const QString bank = currentVaultDescriptionState().value()->pro()->config.bankName;
    EXPECT_FALSE(bank.isEmpty());
    for (const QString& text : {texts().pro_label(), bank, kEmail}) {
        EXPECT_TRUE(showsText(vaultScreen->proTitle(), text)) << text.toStdString();
    }
    settle();

    // An element another device put on the server appears after a synchronisation.
    RawProVaultContent other = *vault->content();
    other.applyEvent(InternetAccountCreationEvent{.elId = other.nextElementID(),
                                                  .name = QStringLiteral("From the server"),
                                                  .urls = {QStringLiteral("https://example.com")},
                                                  .login = QStringLiteral("me"),
                                                  .pwd = QStringLiteral("pw"),
                                                  .parentID = kRootFolderId,
                                                  .date = DateTime::now()});
    org.setVaultData(kEmail, FakeOrgServer::makeVaultData(kMasterPassword, QString::fromUtf8(other.toUtf8())));
    click(vaultScreen->findChild<SyncButton*>());
    ASSERT_TRUE(waitFor([&] {
        const auto state = vault->unlockedState();
        return state && std::any_of(state->internetAccounts.begin(), state->internetAccounts.end(), [](const auto& a) {
                   return a.name == QStringLiteral("From the server");
               });
    }));

    // The server stops: the offline copy opens, with the notice.
    lockVault(vaultScreen);
    org.setUnreachable(true);
    auto* list = waitForScreen<VaultListScreen>();
    click(proTile(list));
    unlockWithPassword();
    vaultScreen = waitForScreen<VaultScreen>();
    ASSERT_NE(vaultScreen, nullptr);
    ASSERT_TRUE(waitFor([&] { return offlineNoticeShown(vaultScreen); }));
    EXPECT_TRUE(vault->isUnlocked());
    // The organisation keeps its data on this device: a lock keeps the changes made now.
    EXPECT_EQ(vaultScreen->findChild<OfflineWarning*>()->text(), texts().offline_warning_changes_kept());
    settle();
    shot(QStringLiteral("92_offline_notice"));

    // It returns: a synchronisation reaches it and the notice goes.
    org.setUnreachable(false);
    click(vaultScreen->findChild<SyncButton*>());
    EXPECT_TRUE(waitFor([&] { return !offlineNoticeShown(vaultScreen); }));
    settle();

    // The organisation revokes the device: back to the list, and the vault is gone.
    org.setDeviceStatus(kEmail, waiting->deviceId, FakeOrgServer::DeviceStatus::revoked);
    org.expireAllSessions();
    click(vaultScreen->findChild<SyncButton*>());
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_TRUE(waitFor([&] { return !proDescription().has_value(); }));
}

TEST_P(OrgVaultScreensTest, AForgottenPasswordIsResetThroughItsScreen)
{
    start();
    const AppLocalizations& t = texts();
    auto vault = openEnrolledVault();
    ASSERT_NE(vault, nullptr);
    lockVault(qobject_cast<VaultScreen*>(navigator()->top()));

    // The dialog's link leads to the reset screen.
    click(proTile(waitForScreen<VaultListScreen>()));
    auto* dialog = waitForDialog<PasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    click(button(dialog, t.forgotten_password()));
    auto* reset = waitForScreen<ProVaultResetPasswordScreen>();
    ASSERT_NE(reset, nullptr);
    shot(QStringLiteral("93_pro_reset_password"));

    // An empty code calls nothing.
    org.clearCalls();
    click(reset->verifyButton());
    EXPECT_EQ(reset->fieldError()->text(), t.field_required());
    QTest::qWait(50);
    EXPECT_TRUE(org.calls().isEmpty());

    // A request an administrator must accept, then one answered by e-mail.
    org.setResetNeedsAdmin(true);
    click(reset->requestButton());
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.pro_reset_sent_to_admin()); }));
    // A code that is not the right one names the failure's sentence, never a class name.
    reset->codeField()->setFocus();
    typeText(QStringLiteral("not the code"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        const QStringList shown = toasts();
        return std::any_of(shown.begin(), shown.end(),
                           [&](const QString& x) { return x.startsWith(t.pro_reset_verify_failed(QString())); });
    }));
    for (const QString& toast : toasts()) {
        EXPECT_FALSE(toast.contains(QStringLiteral("Exception"))) << toast.toStdString();
    }
    EXPECT_EQ(reset->codeField()->text(), QStringLiteral("not the code")) << "the field stays as typed";
    org.setResetNeedsAdmin(false);
    click(reset->requestButton());
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.pro_reset_mail_sent()); }));
    EXPECT_TRUE(reset->codeField()->text().isEmpty()) << "a request empties the field";

    // The right code, a strict new password: the vault opens on its screen above the list.
    const QString newPassword = QStringLiteral("A brand new password 2?");
    reset->codeField()->setFocus();
    typeText(org.resetToken(kEmail));
    key(Qt::Key_Return);
    auto* choose = waitForScreen<CreateMasterPasswordScreen>();
    ASSERT_NE(choose, nullptr);
    const QList<QLineEdit*> fields = choose->findChildren<QLineEdit*>();
    tabTo(fields[0]);
    typeText(newPassword);
    tabTo(fields[1]);
    typeText(newPassword);
    key(Qt::Key_Return);
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 2);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.password_saved()); }));
    EXPECT_TRUE(vault->isUnlocked());
    EXPECT_TRUE(vault->checkPassword(newPassword));
}

TEST_P(OrgVaultScreensTest, MembersOfASharedFolderAreListedSearchedAndInvited)
{
    start();
    const AppLocalizations& t = texts();
    // An address as the organisation's server may hold it, markup included: shown as written.
    const QString marked = QStringLiteral("<b>dave</b><img src=x>@org.example");
    for (const QString& email : {QStringLiteral("bob@org.example"), QStringLiteral("bobby@org.example"),
                                 QStringLiteral("carol@org.example"), marked}) {
        org.addAccount(email);
        org.setSharingPublicKey(email, VornalisCryptographyV2::generateEncryptionKeyPair().publicKey);
    }
    // An account that cannot be invited: it has no sharing key yet.
    org.addAccount(QStringLiteral("bobo@org.example"));
    auto vault = openEnrolledVault();
    ASSERT_NE(vault, nullptr);
    settle();
    const std::int64_t sv = await(ProSharedVaultMethods::createSharedFolder(vault, QStringLiteral("Team")));
    await(ProSharedVaultMethods::inviteRecipientToSharedVault(vault, sv, QStringLiteral("carol@org.example")));
    await(ProSharedVaultMethods::inviteRecipientToSharedVault(vault, sv, marked));
    settle();

    // As the shared folder's access button does.
    openSharedVaultAccesses(stateID(sv, kRootFolderId), std::nullopt);
    auto* members = waitForScreen<ProSharedVaultInfosScreen>();
    ASSERT_NE(members, nullptr);
    ASSERT_TRUE(waitFor([&] { return members->addButton()->isVisible(); }));
    EXPECT_TRUE(showsText(members, t.pro_member_me(kEmail)));
    EXPECT_TRUE(showsText(members, QStringLiteral("carol@org.example")));
    bool markedShownAsWritten = false;
    for (auto* label : members->findChildren<QLabel*>()) {
        markedShownAsWritten = markedShownAsWritten || (label->text() == marked && shownAs(label) == marked);
    }
    EXPECT_TRUE(markedShownAsWritten);
    if (QToolButton* markedMenu = members->menuButtonOf(marked)) {
        // A tooltip shows what a label of its own would show.
        QLabel tip;
        tip.setText(markedMenu->toolTip());
        EXPECT_EQ(shownAs(&tip), t.pro_member_menu(marked));
    }
    shot(QStringLiteral("94_pro_shared_vault_members"));
    // The only manager cannot give up the right nor leave.
    QToolButton* mine = members->menuButtonOf(kEmail);
    ASSERT_NE(mine, nullptr);
    const QList<QAction*> myMenu = mine->findChild<QMenu*>()->actions();
    QStringList enabled;
    for (QAction* action : myMenu) {
        if (!action->isSeparator() && action->isEnabled()) {
            enabled.append(action->text());
        }
    }
    EXPECT_TRUE(enabled.isEmpty()) << enabled.join(QLatin1Char(',')).toStdString();

    // The addition screen: nothing is searched below three characters, one search after fast typing.
    click(members->addButton());
    auto* addition = waitForScreen<ProSharedVaultRecipientAdditionScreen>();
    ASSERT_NE(addition, nullptr);
    EXPECT_EQ(focused(), addition->searchField());
    const int searchesBefore = org.callCount(QStringLiteral("get-matching-email-addresses-for-sharing"));
    typeText(QStringLiteral("bo"));
    QTest::qWait(400);
    EXPECT_EQ(org.callCount(QStringLiteral("get-matching-email-addresses-for-sharing")), searchesBefore);
    EXPECT_TRUE(showsText(addition, t.pro_type_more()));
    typeText(QStringLiteral("b"));
    ASSERT_TRUE(waitFor([&] { return addition->rowOf(QStringLiteral("bobby@org.example")) != nullptr; }));
    QTest::qWait(300);
    EXPECT_EQ(org.callCount(QStringLiteral("get-matching-email-addresses-for-sharing")), searchesBefore + 1);
    addition->searchField()->selectAll();
    typeText(QStringLiteral("org.example"));
    ASSERT_TRUE(waitFor([&] { return addition->rowOf(QStringLiteral("carol@org.example")) != nullptr; }));
    EXPECT_FALSE(addition->rowOf(QStringLiteral("carol@org.example"))->isEnabled()) << "already a member";

    // Ordered selection; the button counts.
    click(addition->rowOf(QStringLiteral("bobo@org.example")));
    EXPECT_TRUE(addition->searchField()->text().isEmpty());
    ASSERT_TRUE(addition->addSelectedButton()->isVisible());
    EXPECT_EQ(addition->addSelectedButton()->accessibleName(), t.pro_add_one_user());
    click(addition->rowOf(QStringLiteral("bob@org.example")));
    EXPECT_EQ(addition->selection(), (QStringList{"bobo@org.example", "bob@org.example"}));
    EXPECT_EQ(addition->addSelectedButton()->accessibleName(), t.pro_add_users(QStringLiteral("2")));
    shot(QStringLiteral("94_pro_recipient_addition"));

    // One address fails: its reason is told, the other is invited, the screen keeps its selection.
    click(addition->addSelectedButton());
    auto* confirm = root()->topDialog();
    ASSERT_TRUE(waitFor([&] { return (confirm = root()->topDialog()) != nullptr; }));
    click(button(confirm, t.proceed().toUpper()));
    ASSERT_TRUE(waitFor([&] { return toasts().contains(t.pro_access_granted(QStringLiteral("bob@org.example"))); }));
    settle();
    bool reasonGiven = false;
    for (const QString& toast : toasts()) {
        if (toast.startsWith(t.pro_cannot_give_access(QStringLiteral("bobo@org.example"), QString()))) {
            reasonGiven = !toast.endsWith(QStringLiteral(" : Team"))
                && toast.size() > t.pro_cannot_give_access(QStringLiteral("bobo@org.example"), QString()).size();
        }
    }
    EXPECT_TRUE(reasonGiven) << toasts().join(QLatin1Char('|')).toStdString();
    settle();
    EXPECT_EQ(navigator()->top(), addition);
    EXPECT_EQ(addition->selection(), (QStringList{"bobo@org.example", "bob@org.example"}));

    // A new selection where every address goes through: the screen closes and the list reloads.
    click(addition->rowOf(QStringLiteral("bobo@org.example")));
    click(addition->rowOf(QStringLiteral("bob@org.example")));
    ASSERT_NE(addition->rowOf(QStringLiteral("bobby@org.example")), nullptr);
    click(addition->rowOf(QStringLiteral("bobby@org.example")));
    EXPECT_EQ(addition->selection(), QStringList{"bobby@org.example"});
    click(addition->addSelectedButton());
    ASSERT_TRUE(waitFor([&] { return (confirm = root()->topDialog()) != nullptr; }));
    click(button(confirm, t.proceed().toUpper()));
    ASSERT_EQ(waitForScreen<ProSharedVaultInfosScreen>(), members);
    EXPECT_TRUE(waitFor([&] { return showsText(members, QStringLiteral("bobby@org.example")); }));
    EXPECT_TRUE(showsText(members, QStringLiteral("bob@org.example")));
}

TEST_P(OrgVaultScreensTest, ADeviceThatLostItsKeySaysWhyItCannotOpenTheVault)
{
    start();
    auto vault = openEnrolledVault();
    ASSERT_NE(vault, nullptr);
    const std::int64_t index = proDescription()->index;
    lockVault(qobject_cast<VaultScreen*>(navigator()->top()));
    // The key this device proves itself with is gone: the server cannot be asked, and the user
    // reads why in their language, not a general error (after the offline copy, when there is one).
    ASSERT_TRUE(QFile::remove(
        QDir(dataDir.path()).filePath(QStringLiteral("v6-vault%1.deviceAuthenticationKeyPair.txt").arg(index))));
    click(proTile(waitForScreen<VaultListScreen>()));
    const QString sentence = texts().device_key_unavailable_exception();
    ASSERT_TRUE(waitFor(
        [&] { return toasts().contains(sentence) || qobject_cast<PasswordDialog*>(root()->topDialog()) != nullptr; }));
    if (qobject_cast<PasswordDialog*>(root()->topDialog())) {
        unlockWithPassword();
    }
    EXPECT_TRUE(waitFor([&] { return toasts().contains(sentence); }))
        << toasts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(proDescription().has_value()) << "a lost key is not a revocation";
    settle();
}

INSTANTIATE_TEST_SUITE_P(Languages, OrgVaultScreensTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
