// Getting a personal vault back with a trusted contact, in English and French, against the fake
// personal server: a new device rebuilds the whole vault from the data backup a contact holds
// (vault creation, "Recover my vault"), and a forgotten master password is replaced from the
// unlock dialog's "Forgotten password" with the password backup a contact holds.
#include "gui_fixture.h"

#include "business_logic/business_state/trusted_contact/backup_methods.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_methods.h"
#include "gui/contacts/vault_recovery_screens.h"
#include "gui/kit/transfer_code_input.h"
#include "gui/shell/password_dialog.h"
#include "gui/vaults/create_vault_screens.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vornalis::test {
namespace {

class VaultRecoveryTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    QLocale locale() const { return QLocale(QString::fromLatin1(GetParam())); }

    // Switches the files of the business logic to `dir`, as the engine tests do for a device.
    static void filesOn(const QTemporaryDir& dir)
    {
        qputenv("VORNALIS_DATA_DIR", dir.path().toUtf8());
        SimpleStorage::resetCacheForTests();
    }
    // `owner`'s vault and a contact's vault on a folder of its own, made trusted contacts of each
    // other; answers the relationship id. The files end on the application's own folder.
    QString makeContacts(const std::shared_ptr<PersoVaultOrchestrator>& owner)
    {
        filesOn(contactDevice);
        contact =
            await(PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{90, QStringLiteral("Bob")}));
        await(contact->launchDeviceSynchroThenRefreshState());
        filesOn(ownerDevice());
        const PhysicalDataTransferDTO invitation =
            await(TrustedContactMethods::generateTrustedContactInvitation(owner, QStringLiteral("Alice"),
                                                                          QStringLiteral("Bob"), false))
                .code;
        filesOn(contactDevice);
        const TrustedContactData data =
            await(TrustedContactMethods::retrieveContactDataFromPairingCode(contact, invitation.physicalTransferCodes));
        await(TrustedContactMethods::acceptTrustedContactRelationship(contact, data, QStringLiteral("Alice")));
        filesOn(ownerDevice());
        await(owner->launchFullSynchro());
        return data.contactRelationshipID;
    }
    // The contact's device synchronises and hands a backup back as a one-time code.
    template <typename Send>
    QString codeFromContact(Send send)
    {
        filesOn(contactDevice);
        await(contact->launchFullSynchro());
        const QString code = await(send(contact)).physicalTransferCodes;
        filesOn(ownerDevice());
        return code;
    }
    virtual const QTemporaryDir& ownerDevice() const { return dataDir; }
    // The application started, and Alice's vault with a master password whose backup its contact
    // holds; answers that vault and the relationship.
    std::pair<std::shared_ptr<PersoVaultOrchestrator>, QString> startWithAPasswordBackup()
    {
        startApp(locale());
        waitForScreen<VaultListScreen>();
        auto owner = createPersonalVault(QStringLiteral("Alice"));
        await(owner->registerPassword(QStringLiteral("Lost-pass-3391!")));
        const QString relationship = makeContacts(owner);
        await(PasswordBackupMethods::initMasterPasswordBackupWithTrustedContact(owner, relationship));
        return {owner, relationship};
    }

    QTemporaryDir contactDevice;
    std::shared_ptr<PersoVaultOrchestrator> contact;
};

TEST_P(VaultRecoveryTest, ANewDeviceRebuildsTheVaultFromAContactsDataBackup)
{
    startApp(locale());
    waitForScreen<VaultListScreen>();
    auto owner = createPersonalVault(QStringLiteral("Alice"));
    const QString relationship = makeContacts(owner);
    await(DataBackupMethods::initDataBackupWithTrustedContact(owner, relationship));
    const QString code = codeFromContact(
        [&](auto vault) { return DataBackupMethods::sendContactDataBackupToRestore(vault, relationship); });
    owner.reset();
    contact.reset();

    // Every device of the vault is lost: a new one takes the code.
    QTemporaryDir newDevice;
    restartOn(newDevice, QStringLiteral("new"), locale());
    waitForScreen<VaultListScreen>();
    click(button(navigator()->top(), texts().add_vault()));
    click(button(waitForScreen<CreateVaultScreen>(), texts().continue_label()));
    auto* way = waitForScreen<CreatePersoVaultScreen>();
    ASSERT_NE(way, nullptr);
    for (auto* radio : way->findChildren<QRadioButton*>()) {
        if (radio->accessibleName() == texts().recover_vault()) {
            click(radio);
        }
    }
    click(button(way, texts().continue_label()));
    auto* recover = waitForScreen<RecoverVaultScreen>();
    ASSERT_NE(recover, nullptr);
    EXPECT_EQ(focused(), recover->nameField());
    EXPECT_TRUE(showsText(recover, texts().recovery_advice()));
    typeText(QStringLiteral("Recovered"));
    key(Qt::Key_Return);
    ASSERT_EQ(focused(), recover->codeInput()->field());
    typeText(code);
    shot(QStringLiteral("86_recover_vault"));
    // The backup opens with the built-in password: no password is asked, the vault screen shows.
    click(button(recover, texts().finish()));
    auto* vault = waitForScreen<VaultScreen>();
    ASSERT_NE(vault, nullptr);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().vault_created(QStringLiteral("Recovered"))); }));
    EXPECT_EQ(navigator()->depth(), 2) << "the recovery steps stay under the vault screen";
    ASSERT_EQ(vaultListOrchestrator().value().size(), 1);
    EXPECT_EQ(vaultListOrchestrator().value()[0].perso()->name, QStringLiteral("Recovered"));
}

TEST_P(VaultRecoveryTest, AForgottenPasswordIsReplacedFromTheUnlockDialog)
{
    auto [owner, relationship] = startWithAPasswordBackup();
    const QString code = codeFromContact(
        [&](auto vault) { return PasswordBackupMethods::sendContactMasterPasswordBackup(vault, relationship, false); });
    owner->lock();
    owner.reset();

    click(button(navigator()->top(), QStringLiteral("Alice")));
    auto* dialog = waitForDialog<PasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    click(button(dialog, texts().forgotten_password()));
    auto* forgotten = waitForScreen<ForgottenPasswordScreen>();
    ASSERT_NE(forgotten, nullptr);
    EXPECT_EQ(root()->topDialog(), nullptr);
    EXPECT_EQ(focused(), forgotten->codeInput()->field());
    EXPECT_TRUE(showsText(forgotten, texts().forgotten_password_explanation()));

    // "Validate" refuses a code of the wrong shape before asking anything.
    typeText(code.left(12));
    click(forgotten->validateButton());
    EXPECT_EQ(forgotten->codeInput()->errorLabel()->text(), texts().transfer_code_wrong_format());
    EXPECT_EQ(root()->topDialog(), nullptr);
    forgotten->codeInput()->field()->setFocus();
    typeText(code.mid(12));
    shot(QStringLiteral("87_forgotten_password"));
    key(Qt::Key_Return);

    auto* newPassword = waitForDialog<PasswordDialog>();
    ASSERT_NE(newPassword, nullptr);
    ASSERT_TRUE(waitFor([&] { return newPassword->isAncestorOf(focused()); }));
    typeText(QStringLiteral("Brand-new-7720!"));
    key(Qt::Key_Return);
    auto* vault = waitForScreen<VaultScreen>();
    ASSERT_NE(vault, nullptr);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().password_updated()); }));
    EXPECT_EQ(navigator()->depth(), 2);
    auto opened = personalVault(currentVault().value()->index);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->checkPassword(QStringLiteral("Brand-new-7720!")));
    EXPECT_FALSE(opened->checkPassword(QStringLiteral("Lost-pass-3391!")));
}

// A password recovered while the server cannot take it is set all the same, and the screen says so
// as it says any saved change: the server out of reach shows on the synchronisation indicator, a
// refusal of this device in its own sentence beside the success. The server back, the change
// reaches it.
TEST_P(VaultRecoveryTest, ARecoveredPasswordSaysWhatTheServerDidWithIt)
{
    auto [owner, relationship] = startWithAPasswordBackup();
    owner->lock();
    owner.reset();

    QString serverUrl;
    const struct {
        const char* what;
        std::function<void()> fault;
        std::function<void()> back;
        std::optional<QString> said;
    } rows[] = {
        {"the server away",
         [&] {
             serverUrl = server.baseUrl();
             server.stop();
         },
         [&] {
             ASSERT_TRUE(server.restart());
             ASSERT_EQ(server.baseUrl(), serverUrl);
         },
         std::nullopt},
        {"this app refused", [&] { server.setMinimumAppVersion(QStringLiteral("99.0.0")); },
         [&] { server.setMinimumAppVersion(QStringLiteral("0.0.0")); }, texts().deprecated_app_exception()},
    };
    int attempt = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString password = QStringLiteral("Recovered-%1-5521!").arg(++attempt);
        const QString code = codeFromContact([&](auto vault) {
            return PasswordBackupMethods::sendContactMasterPasswordBackup(vault, relationship, false);
        });
        navigator()->popToRoot();
        click(button(waitForScreen<VaultListScreen>(), QStringLiteral("Alice")));
        auto* dialog = waitForDialog<PasswordDialog>();
        ASSERT_NE(dialog, nullptr);
        click(button(dialog, texts().forgotten_password()));
        auto* forgotten = waitForScreen<ForgottenPasswordScreen>();
        ASSERT_NE(forgotten, nullptr);
        forgotten->codeInput()->field()->setFocus();
        typeText(code);
        key(Qt::Key_Return);
        auto* newPassword = waitForDialog<PasswordDialog>();
        ASSERT_NE(newPassword, nullptr);
        ASSERT_TRUE(waitFor([&] { return newPassword->isAncestorOf(focused()); }));
        // The code is spent: the server fails what follows.
        row.fault();
        root()->toasts()->clear();
        typeText(password);
        key(Qt::Key_Return);
        ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
        ASSERT_TRUE(waitFor([&] { return toasts().contains(texts().password_updated()); }))
            << toasts().join('|').toStdString();
        // Beside the success, in the same breath: not left to a later synchronisation to say.
        if (row.said) {
            EXPECT_TRUE(toasts().contains(*row.said)) << toasts().join('|').toStdString();
        }
        EXPECT_TRUE(waitFor([] { return synchronizationState().value() == SyncState::failure; }));
        auto opened = personalVault(currentVault().value()->index);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->checkPassword(password));

        // Back, the server takes it at the next synchronisation.
        row.back();
        ASSERT_FALSE(HasFatalFailure());
        await(opened->launchFullSynchro());
        EXPECT_TRUE(opened->content()->eventQueue.empty());
        EXPECT_EQ(DataBackupMethods::retrievePasswordForDevice(*opened, opened->content()->metadata.currentDeviceIndex),
                  password);
        opened->lock();
    }
    reporter->reports.clear(); // the server's failures are reported, as they should be
}

INSTANTIATE_TEST_SUITE_P(Languages, VaultRecoveryTest, ::testing::Values("en", "fr"));

} // namespace
} // namespace vornalis::test
