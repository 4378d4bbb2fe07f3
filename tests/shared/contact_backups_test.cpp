// Backups entrusted to a trusted contact: a data backup handed back to rebuild the vault on a new
// device, and a master-password backup handed back to set a new master password.
#include "shared/trusted_contact_fixture.h"

#include "business_logic/business_state/trusted_contact/backup_methods.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/password_recovery/password_recovery_stories.h"
#include "business_logic/stories/perso_recovery/perso_vault_recovery_stories.h"
#include "business_logic/stories/physical_transfer/physical_transfer_stories.h"

namespace vornalis::test {

namespace {

// Runs the two backup flows end to end between vault a and the contact's vault b: entrusting,
// syncing, handing back, recovering, withdrawing. The work moves between devices with onDevice,
// and b learns what a did only after a fullSync. The recovery stories report through callbacks,
// which the two builders below turn into short words in a shared StoryRecord, so a test can
// compare both which callbacks ran and in what order. The last test skips the stories and feeds
// payloads straight to the decryption step.
struct StoryRecord {
    QStringList calls;
    std::vector<std::exception_ptr> errors;
};

// Each lambda holds its own copy of the shared pointer, so the record outlives the callbacks and
// the test can read it once the story has finished.
SubmitPersoVaultRecoveryCodeCallbacks dataRecoveryCallbacks(const std::shared_ptr<StoryRecord>& record,
                                                            QStringList typed)
{
    SubmitPersoVaultRecoveryCodeCallbacks callbacks;
    callbacks.leaveRecoveryScreens = [record] { record->calls.append("leave"); };
    callbacks.onUnexpectedError = [record] { record->calls.append("unexpected"); };
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine frame, so
    // the callbacks must stay alive until the returned task is done. "asked" is recorded once per
    // prompt, however many passwords are tried within it.
    callbacks.askMasterPassword = [record, typed](CheckPasswordCallback check) -> QCoro::Task<std::optional<QString>> {
        record->calls.append("asked");
        // Passwords are tried in order up to the first accepted one. With {"wrong", "Correct horse
        // 1"} check runs twice and the second password is returned.
        for (const QString& password : typed) {
            auto checking = check(password);
            const CheckPasswordResult result = co_await std::move(checking);
            if (std::holds_alternative<CheckPasswordSuccess>(result)) {
                co_return std::optional<QString>(password);
            }
        }
        // No password was accepted, or the list was empty: the answer is no password at all, not
        // an empty string.
        co_return std::optional<QString>();
    };
    callbacks.onVaultRestored = [record](const QString& name) { record->calls.append("restored " + name); };
    callbacks.onError = [record](std::exception_ptr e) {
        record->calls.append("error");
        record->errors.push_back(e);
    };
    callbacks.onVaultNameAlreadyUsed = [record](const QString& name) { record->calls.append("taken " + name); };
    return callbacks;
}

SubmitPersoPasswordForgottenCodeCallbacks passwordRecoveryCallbacks(const std::shared_ptr<StoryRecord>& record,
                                                                    std::optional<QString> newPassword)
{
    SubmitPersoPasswordForgottenCodeCallbacks callbacks;
    callbacks.onSuccess = [record] { record->calls.append("success"); };
    callbacks.onVaultOpened = [record] { record->calls.append("opened"); };
    // This callback leaves no trace in the record, so the expected call lists of password recovery
    // have no entry for the question.
    callbacks.askNewPassword = [newPassword]() -> QCoro::Task<std::optional<QString>> { co_return newPassword; };
    callbacks.onError = [record](std::exception_ptr e) {
        record->calls.append("error");
        record->errors.push_back(e);
    };
    callbacks.onUnexpectedError = [record] { record->calls.append("unexpected"); };
    return callbacks;
}

} // namespace

class ContactBackupTest : public TrustedContactTest {
protected:
    // The base fixture is set up first; the physical transfer cache is then cleared so that a test
    // does not depend on what an earlier one left in it.
    void SetUp() override
    {
        TrustedContactTest::SetUp();
        PhysicalTransferStories::resetCacheForTests();
    }
    // The sync follows the event so that the new account is part of what it sends.
    QString addAccount(const std::shared_ptr<PersoVaultOrchestrator>& vault, const QString& name)
    {
        const QString id = vault->nextElementID();
        vault->addEvent(newAccount(id, name));
        sync(vault);
        return id;
    }
    // Directory of a third device, removed with the fixture. It serves as the empty new device in
    // one test and as a second device of A in another.
    QTemporaryDir deviceC;
};

TEST_F(ContactBackupTest, DataBackupHeldByAContactRebuildsTheVaultOnANewDevice)
{
    makeContacts();
    addAccount(a, QStringLiteral("Mail"));
    test::await(DataBackupMethods::initDataBackupWithTrustedContact(a, relationshipId));
    EXPECT_TRUE(a->trustedContacts()[0].hasDataBackup);
    EXPECT_TRUE(server->backupsEntrustedBy(relationshipId, syncIdOf(*a)).has_value());
    // A master password set afterwards renews the backup: it then opens with that password only.
    test::await(a->registerPassword(QStringLiteral("Correct horse 1")));

    onDevice(deviceB);
    fullSync(b);
    // Still one backup event, although the backup was entrusted once and then renewed by the
    // password registration.
    EXPECT_EQ(eventsOf<ContactDataBackup>(*b).size(), 1u);
    const QString code =
        test::await(DataBackupMethods::sendContactDataBackupToRestore(b, relationshipId)).physicalTransferCodes;
    // The app link is the fixed prefix followed by the code, unchanged.
    EXPECT_EQ(buildDataBackupProtocolLink(code), "vornalis://backup-protocol?code=" + code);

    // A's every device is lost: a new device takes the code.
    onDevice(deviceC);
    auto record = std::make_shared<StoryRecord>();
    test::await(storySubmitPersoVaultRecoveryCode(code, QStringLiteral("Recovered"),
                                                  dataRecoveryCallbacks(record, {"wrong", "Correct horse 1"})));
    // One "asked" for two attempts, because both happen inside the same prompt. The recovery
    // screens are left before the restored vault is announced, and neither error callback ran.
    ASSERT_EQ(record->calls, (QStringList{"asked", "leave", "restored Recovered"}));
    const auto current = appState->currentVault();
    ASSERT_TRUE(current);
    auto restored = vaultList->personalVault(current->index);
    // Fatal checks, since the lines below read the unlocked state and its first account.
    ASSERT_TRUE(restored && restored->isUnlocked());
    ASSERT_EQ(restored->unlockedState()->internetAccounts.size(), 1);
    EXPECT_EQ(restored->unlockedState()->internetAccounts[0].name, "Mail");
    EXPECT_TRUE(restored->checkPassword(QStringLiteral("Correct horse 1")));

    // Withdrawn: the server's copy goes and the holder can no longer hand it back.
    onDevice(deviceA);
    test::await(DataBackupMethods::cancelDataBackupWithTrustedContact(a, relationshipId));
    EXPECT_FALSE(a->trustedContacts()[0].hasDataBackup);
    onDevice(deviceB);
    // B has to sync first to receive the cancellation that the next checks rely on.
    fullSync(b);
    EXPECT_EQ(eventsOf<ContactDataBackupCancellation>(*b).size(), 1u);
    EXPECT_THROW(test::await(DataBackupMethods::sendContactDataBackupToRestore(b, relationshipId)),
                 NoDataBackupForThisContact);
}

TEST_F(ContactBackupTest, DataBackupHoldsOneEntryPerDistinctDevicePassword)
{
    makeContacts();
    EXPECT_EQ(DataBackupMethods::devicesMasterPasswords(*a), QStringList{defaultMasterPassword()});
    test::await(a->registerPassword(QStringLiteral("first")));
    // Registering replaces the built-in password of this device instead of adding a second entry.
    EXPECT_EQ(DataBackupMethods::devicesMasterPasswords(*a), QStringList{"first"});
    // A second device of A keeps the built-in password: both are in use.
    onDevice(deviceC);
    auto second = pairedCopy(*a, 5);
    // The second device syncs before A does, otherwise A would not yet know of it and would list a
    // single password.
    sync(second);
    onDevice(deviceA);
    sync(a);
    // Two devices with two different passwords give two entries, A's own first. Only one device,
    // the second, differs from A, hence the count of 1 below.
    EXPECT_EQ(DataBackupMethods::devicesMasterPasswords(*a), (QStringList{"first", defaultMasterPassword()}));
    EXPECT_EQ(PasswordBackupMethods::getDevicesHavingOtherMasterPassword(*a).size(), 1);
}

TEST_F(ContactBackupTest, MasterPasswordBackupRecoversAForgottenPassword)
{
    makeContacts();
    addAccount(a, QStringLiteral("Bank"));
    test::await(a->registerPassword(QStringLiteral("forgotten one")));
    test::await(PasswordBackupMethods::initMasterPasswordBackupWithTrustedContact(a, relationshipId));
    EXPECT_TRUE(a->trustedContacts()[0].hasPasswordBackup);

    onDevice(deviceB);
    fullSync(b);
    ASSERT_EQ(eventsOf<ContactPasswordBackup>(*b).size(), 1u);
    const QString code = test::await(PasswordBackupMethods::sendContactMasterPasswordBackup(b, relationshipId, false))
                             .physicalTransferCodes;
    // The validator is given the whole link built around the code, not the bare code.
    EXPECT_TRUE(storyValidatePersoPasswordForgottenQrCode(buildPasswordBackupProtocolLink(code)));

    onDevice(deviceA);
    // The story receives only an index, so the vault must be in the list under it; the test avoids
    // registering it twice.
    if (!vaultList->personalVault(a->vaultIndex())) {
        vaultList->registerPersoVault(a);
    }
    // Locked beforehand, so that finding it unlocked afterwards shows the recovery did it.
    a->lock();
    auto record = std::make_shared<StoryRecord>();
    test::await(storySubmitPersoPasswordForgottenCode(a->vaultIndex(), code,
                                                      passwordRecoveryCallbacks(record, QStringLiteral("brand new"))));
    ASSERT_EQ(record->calls, (QStringList{"success", "opened"}));
    EXPECT_TRUE(a->isUnlocked());
    EXPECT_EQ(a->unlockedState()->internetAccounts.size(), 1);
    // Locking and authenticating again shows that the new password opens the stored vault, not
    // just that the story left it open.
    a->lock();
    test::await(a->authWithPassword(QStringLiteral("brand new")));
    EXPECT_TRUE(a->isUnlocked());

    // Withdrawing tells the holder, which still keeps the keys it received (nothing can take them back).
    test::await(PasswordBackupMethods::cancelMasterPasswordBackupWithTrustedContact(a, relationshipId));
    EXPECT_FALSE(a->trustedContacts()[0].hasPasswordBackup);
    onDevice(deviceB);
    fullSync(b);
    EXPECT_EQ(eventsOf<ContactPasswordBackupCancellation>(*b).size(), 1u);
    // Unlike a withdrawn data backup, which makes the same kind of request throw, this one can
    // still be sent after the cancellation has been synced.
    EXPECT_NO_THROW(test::await(PasswordBackupMethods::sendContactMasterPasswordBackup(b, relationshipId, true)));
}

TEST_F(ContactBackupTest, AFailedRegistrationAfterRecoveryPutsThePreviousFileBack)
{
    makeContacts();
    test::await(a->registerPassword(QStringLiteral("forgotten one")));
    test::await(PasswordBackupMethods::initMasterPasswordBackupWithTrustedContact(a, relationshipId));
    // The contact also holds the data backup: registering a password must renew it first.
    test::await(DataBackupMethods::initDataBackupWithTrustedContact(a, relationshipId));
    onDevice(deviceB);
    fullSync(b);
    const QString code = test::await(PasswordBackupMethods::sendContactMasterPasswordBackup(b, relationshipId, true))
                             .physicalTransferCodes;

    onDevice(deviceA);
    if (!vaultList->personalVault(a->vaultIndex())) {
        vaultList->registerPersoVault(a);
    }
    a->lock();
    // Injected only after both backups are in place, because it fails a single request: set
    // earlier, it would be used up by the set-up instead of by the renewal during recovery.
    server->injectOnce(QStringLiteral("entrust-contact-with-data-backups"), 500, R"({"error":"boom"})");
    auto record = std::make_shared<StoryRecord>();
    test::await(storySubmitPersoPasswordForgottenCode(a->vaultIndex(), code,
                                                      passwordRecoveryCallbacks(record, QStringLiteral("brand new"))));
    // Neither "success" nor "opened" may appear: the failure is reported once and the vault stays
    // locked.
    ASSERT_EQ(record->calls, QStringList{"error"});
    EXPECT_FALSE(a->isUnlocked());
    // The file still opens with the password its log and the contact's backup know.
    EXPECT_ANY_THROW(test::await(a->authWithPassword(QStringLiteral("brand new"))));
    test::await(a->authWithPassword(QStringLiteral("forgotten one")));
    EXPECT_TRUE(a->isUnlocked());
}

TEST_F(ContactBackupTest, RecoveryPayloadsAreTriedKeyByKey)
{
    makeContacts();
    test::await(a->registerPassword(QStringLiteral("pw")));
    QString currentKey;
    // No break here: each generation event overwrites the previous value, so the key of the last
    // one in the log is kept.
    for (const VornalisEvent& event : a->allVaultEvents()) {
        if (const auto* generated = event.as<PasswordBackupKeyGenerationEvent>()) {
            currentKey = generated->passwordBackupKey;
        }
    }
    // Without a key the cases below would be built from an empty payload and prove nothing.
    ASSERT_FALSE(currentKey.isEmpty());
    // A well-formed key that did not encrypt this vault, so it fails at decryption and not at
    // decoding.
    const QString otherKey = QString::fromLatin1(VornalisCryptographyV2::generateSecretKeyForEncryption().toBase64());
    // A payload is either one bare key or a JSON array of keys. In the second case the first entry
    // is not base64, the second decodes but does not open the data, and the third does, so neither
    // kind of failure may stop the search.
    const struct {
        const char* what;
        QString payload;
        bool opens;
    } cases[] = {
        {"single key", currentKey, true},
        {"list, good key last", "[\"not base64!\",\"" + otherKey + "\",\"" + currentKey + "\"]", true},
        {"only wrong keys", "[\"" + otherKey + "\"]", false},
        {"not a key at all", QStringLiteral("garbage"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.opens) {
            const auto [content, key] = test::await(
                PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(a->vaultIndex(), c.payload));
            // The key handed back is the one that opened the data, not the payload it came in.
            EXPECT_EQ(key, currentKey);
            EXPECT_TRUE(content.startsWith('{'));
        } else {
            // Text that is no key at all ends in the same exception as a list of wrong keys, so
            // callers have one failure to handle.
            EXPECT_THROW(test::await(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(a->vaultIndex(),
                                                                                                     c.payload)),
                         DecryptionException);
        }
    }
}

} // namespace vornalis::test
