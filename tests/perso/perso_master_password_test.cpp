// The master password of a personal vault: set, changed and removed, with the file, the
// has-password setting, the biometric copy and the contacts' backups kept in step.
#include "business_logic/business_state/neighbours/import_export_services.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/import_export/export_structure.h"
#include "business_logic/stories/csv/import_data_helper.h"
#include "business_logic/stories/master_password/master_password_stories.h"
#include "perso/perso_unlock_fixture.h"

using namespace vornalis;
using vornalis::test::PersoUnlockTest;

namespace {

// Drives the master password of vault 1 through the vault object and through the stories that a
// screen would start, then looks at the outcome from several sides. A test obtains its vault from
// currentVault, which also makes it the app's current one, because the stories receive callbacks
// or a dialog but no vault. What the vault says of itself is compared with its file opened by a
// second vault object, with the stored setting and with the biometric item. Events waiting to be
// sent are read from eventQueue, and events already sent from eventList. Failures come from a
// contacts service that throws on demand or from a stopped server.
const QString kFirst = QStringLiteral("First pass 1!");
const QString kSecond = QStringLiteral("Second pass 2!");

// Contacts as their subsystem would rebuild them; one holds a data backup of this user. Renewing a
// backup records what the log held at that moment, lets another edit slip into the queue (as a
// form saved meanwhile would), and fails when told to.
class BackupRenewingContacts : public NoSharedVaultServices {
public:
    // Stands in for the network call a renewal would make. The vault is inspected through its
    // content at the moment of the call, so the test learns what was queued before the outcome of
    // the renewal was known.
    QCoro::Task<void> createDataBackupWithContact(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId,
                                                  QString) override
    {
        renewedFor.append(relationshipId);
        const auto& queue = vault->content()->eventQueue;
        // Read before the append below: at this point the last queued event should be the password
        // update, and afterwards it would be the edit. An empty queue, or a last event of another
        // kind, is recorded as an empty string, so passwordsCarried keeps one entry per call.
        const auto* last = queue.isEmpty() ? nullptr : queue.last().as<MasterPasswordUpdate>();
        passwordsCarried.append(last ? last->masterPwd : QString());
        // Placed behind the password update on purpose. An undo that simply dropped the last
        // queued event would then remove this edit and leave the password change in the queue.
        vault->content()->eventQueue.append(SecureCodeNameEditionEvent{
            .elId = QStringLiteral("1_0"), .name = QStringLiteral("edited meanwhile"), .date = DateTime::now()});
        // Thrown after the append, so a failed renewal leaves the extra edit in the queue as well.
        if (fail) {
            throw HttpTransportException(QStringLiteral("POST"), QUrl(QStringLiteral("http://127.0.0.1:1")),
                                         QStringLiteral("Connection refused"));
        }
        // The sole coroutine keyword in the body. It makes the function a coroutine, so the
        // exception above reaches whoever awaits the task instead of leaving the call itself.
        co_return;
    }

    bool fail = false;
    QStringList renewedFor;
    QStringList passwordsCarried;
};

// The two contacts carry opposite values in their last two flags, so code that read the wrong flag
// would renew rel-2 instead of rel-1 and be noticed.
std::vector<TrustedContactCache> twoContacts()
{
    return {TrustedContactCache{QStringLiteral("rel-1"), QStringLiteral("Ann"), QStringLiteral("k1"), std::nullopt,
                                true, false},
            TrustedContactCache{QStringLiteral("rel-2"), QStringLiteral("Bob"), QStringLiteral("k2"), std::nullopt,
                                false, true}};
}

// Counts in the waiting queue alone. Zero can therefore mean that the change was sent or that it
// was undone; the tests tell the two apart by trying the file with the password.
qsizetype passwordUpdatesQueued(const PersoVaultOrchestrator& vault)
{
    return std::count_if(vault.content()->eventQueue.begin(), vault.content()->eventQueue.end(),
                         [](const VornalisEvent& e) { return e.is<MasterPasswordUpdate>(); });
}

// The app state with the device's biometric availability set by the test.
class ScriptedBiometryAppState : public AppState {
public:
    // Replaces the platform's answer, so the outcome does not depend on the machine running the
    // tests. The field is read at each call and may be changed between two stories.
    bool isBiometryAvailable() const override { return deviceOffersBiometry; }
    bool deviceOffersBiometry = false;
};

} // namespace

class PersoMasterPasswordTest : public PersoUnlockTest {
protected:
    // Creates a new vault object with identifier 1, puts it in the list and selects it. The
    // helpers below read the file and the setting of that same identifier, so they describe this
    // vault and no other.
    std::shared_ptr<PersoVaultOrchestrator> currentVault()
    {
        auto vault = createVault(1);
        vaultList->registerPersoVault(vault);
        appState->setCurrentVault(1, false);
        return vault;
    }
    // Whether the vault file, read afresh, opens with this password (the built-in one when none).
    bool fileOpensWith(std::optional<QString> password)
    {
        // A second object for the same identifier holds nothing of the vault under test, so the
        // answer comes from what is stored and not from a password still in memory.
        auto fresh = PersoVaultOrchestrator::create(PersoVaultPublicDescription{1, QStringLiteral("Perso")});
        try {
            if (password) {
                test::await(fresh->authWithPassword(*password));
            } else {
                test::await(fresh->authWithoutPassword());
            }
        } catch (const WrongMasterPasswordException&) {
            // Wrong password is the one failure turned into false. Another exception leaves the
            // helper and fails the test, so a damaged file is not mistaken for a refused password.
            return false;
        }
        return fresh->isUnlocked();
    }
    // Reads the stored setting, which is separate from hasPassword() of the vault object; a change
    // has to bring both into line.
    static bool hasPasswordSetting() { return test::await(perso_storage::hasPassword(1)); }
    // Needs an existing vault file, as the optional is dereferenced unchecked. The value is
    // compared with an earlier reading and not interpreted.
    static QString backupLine()
    {
        return PersoDataFileContent::fromString(*test::await(perso_storage::readVaultFile(1)))
            .encryptedMasterPasswordBackup;
    }
};

TEST_F(PersoMasterPasswordTest, SetChangeAndRemoveWithTheBiometricCopyFollowing)
{
    auto vault = currentVault();
    // Taken before the first password is set, as the reference that the later reading must differ
    // from.
    const QString initialBackup = backupLine();

    test::await(vault->registerPassword(kFirst));
    EXPECT_TRUE(vault->hasPassword());
    EXPECT_TRUE(vault->checkPassword(kFirst));
    EXPECT_TRUE(hasPasswordSetting());
    EXPECT_TRUE(fileOpensWith(kFirst));
    EXPECT_FALSE(fileOpensWith(std::nullopt));
    EXPECT_NE(backupLine(), initialBackup);
    // Sent to the other devices, and no biometric copy made unasked.
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
    // The list is a keyed container, so its latest entry is reached from the end and the event is
    // the second half of the pair.
    const auto* update = vault->content()->eventList.rbegin()->second.as<MasterPasswordUpdate>();
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->deviceIndex, 1);
    EXPECT_EQ(update->masterPwd, kFirst);
    EXPECT_TRUE(store->items.isEmpty());

    test::await(vault->setupAuthenticationWithBiometrics());
    EXPECT_EQ(store->items.value(biometricItemKey()), kFirst);

    // No new biometric setup is made here. Since a copy already exists, the change itself has to
    // replace it, otherwise the next biometric unlock would offer the first password.
    test::await(vault->registerPassword(kSecond));
    EXPECT_EQ(store->items.value(biometricItemKey()), kSecond);
    EXPECT_TRUE(fileOpensWith(kSecond));
    EXPECT_FALSE(fileOpensWith(kFirst));
    EXPECT_FALSE(vault->checkPassword(kFirst));
    // The biometric authorisation holds only while the copy is this vault's master password.
    EXPECT_TRUE(test::await(vault->checkAuthorizationWithBiometry(QStringLiteral("t"), QStringLiteral("c"))));
    // Only the stored copy is altered; the vault's password is still the second one. The same call
    // that returned true above must now return false, which shows that it compares the copy with
    // the password.
    store->items[biometricItemKey()] = QStringLiteral("someone else's");
    EXPECT_FALSE(test::await(vault->checkAuthorizationWithBiometry(QStringLiteral("t"), QStringLiteral("c"))));

    test::await(vault->removePassword());
    test::waitMilliseconds(50); // the biometric copy is removed without the removal waiting for it
    EXPECT_FALSE(vault->hasPassword());
    EXPECT_FALSE(hasPasswordSetting());
    EXPECT_FALSE(biometrySetUp());
    EXPECT_TRUE(store->items.isEmpty());
    EXPECT_TRUE(fileOpensWith(std::nullopt));
    const auto* removal = vault->content()->eventList.rbegin()->second.as<MasterPasswordUpdate>();
    ASSERT_NE(removal, nullptr);
    // A removal is written as an update to the built-in password, not as an event of another kind,
    // which is also why the file then opens without a typed password.
    EXPECT_EQ(removal->masterPwd, defaultMasterPassword());
}

TEST_F(PersoMasterPasswordTest, AFailedBackupRenewalUndoesExactlyTheChange)
{
    auto contacts = std::make_shared<BackupRenewingContacts>();
    installSharedVaultServices(contacts);
    auto vault = currentVault();
    vault->trustedContacts() = twoContacts();
    const QString backupBefore = backupLine();
    contacts->fail = true;

    // The contact service throws a transport exception; the caller sees this one instead, which
    // says that the password change was given up.
    EXPECT_THROW(test::await(vault->registerPassword(kFirst)), PasswordChangeAbortedForBackupError);
    // Only the contact holding a data backup was asked, and its backup was to carry the new password.
    EXPECT_EQ(contacts->renewedFor, QStringList{QStringLiteral("rel-1")});
    EXPECT_EQ(contacts->passwordsCarried, QStringList{kFirst});
    // Nothing of the change remains; the edit queued meanwhile stays.
    EXPECT_EQ(passwordUpdatesQueued(*vault), 0);
    ASSERT_FALSE(vault->content()->eventQueue.isEmpty());
    // Before the failure the queue ended with the password update followed by the edit. The undo
    // has to pick out the update by what it is, not by its position.
    EXPECT_TRUE(vault->content()->eventQueue.last().is<SecureCodeNameEditionEvent>());
    EXPECT_FALSE(vault->hasPassword());
    EXPECT_FALSE(hasPasswordSetting());
    EXPECT_EQ(backupLine(), backupBefore);
    EXPECT_TRUE(fileOpensWith(std::nullopt));
    EXPECT_TRUE(reporter->reported(QStringLiteral("PersoVaultOrchestrator.registerPassword")));

    contacts->fail = false;
    // The same vault and the same password succeed once the contact answers, so the failed attempt
    // left nothing behind that blocks a second one.
    test::await(vault->registerPassword(kFirst));
    EXPECT_TRUE(fileOpensWith(kFirst));
    EXPECT_EQ(passwordUpdatesQueued(*vault), 0); // sent
}

TEST_F(PersoMasterPasswordTest, DefiningAPasswordWithoutNetworkKeepsTheChangeQueued)
{
    auto vault = currentVault();
    serverDown();
    bool succeeded = false;
    // An empty optional means that the error callback was not called, which a plain exception_ptr
    // could not tell from a call with a null one.
    std::optional<std::exception_ptr> error;
    DefineMasterPasswordCallbacks callbacks;
    callbacks.askNewPassword = [](bool requireSpecialCharacters) -> QCoro::Task<std::optional<QString>> {
        EXPECT_FALSE(requireSpecialCharacters);
        std::optional<QString> answer = kFirst; // never a converting co_return
        co_return answer;
    };
    // The callbacks refer to locals of the test. This holds because the story is awaited to its
    // end before they go out of scope.
    callbacks.onSuccess = [&] { succeeded = true; };
    callbacks.onProposeBiometry = [] {};
    callbacks.onError = [&](std::exception_ptr e) { error = e; };
    test::await(storyDefineMasterPassword(callbacks));

    // The password is set once the file opens with it: the user is told so, and the indicator
    // says that the server does not have the change yet.
    EXPECT_TRUE(succeeded);
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    EXPECT_FALSE(appState->loaderShown());
    EXPECT_TRUE(hasPasswordSetting());
    EXPECT_TRUE(fileOpensWith(kFirst));
    // The update is still waiting, unlike in the test with a failed backup, where the change was
    // withdrawn and the count is zero.
    EXPECT_EQ(passwordUpdatesQueued(*vault), 1);
}

// An import derives the keys of its writes before it reads its rows. The password changes while
// it derives them: the keys of the old password are never written with, and the file the import
// leaves opens with the new password only, with the imported account in it.
TEST_F(PersoMasterPasswordTest, AnImportWritesWithThePasswordChangedWhileItsKeysWereDerived)
{
    installDataImportRoutine(std::make_shared<ImportDataRoutine>());
    auto vault = currentVault();
    test::await(vault->registerPassword(kFirst));
    // Without the server, the import's own write is the last one made.
    serverDown();
    const QByteArray csv = exportCsv({ExportStructure{QStringLiteral("Mail"),
                                                      {QStringLiteral("https://mail.example")},
                                                      QStringLiteral("me"),
                                                      QStringLiteral("pw"),
                                                      QString(),
                                                      QString()}});
    auto report = std::make_shared<ImportReport>();
    // The task starts running when it is called and is deliberately not awaited yet. The password
    // change on the next line then overlaps with the import; awaiting here would put the two in
    // sequence and test nothing.
    auto importing = vault->importDataFromFile(csv, ImportType::csv, report);
    test::await(vault->registerPassword(kSecond));
    test::await(std::move(importing));
    EXPECT_EQ(report->taken, 1);

    EXPECT_TRUE(fileOpensWith(kSecond));
    EXPECT_FALSE(fileOpensWith(kFirst));
    // Locking and opening again makes the vault load its accounts from the file, so the check
    // below does not see the import's result left in memory.
    vault->lock();
    test::await(vault->authWithPassword(kSecond));
    // An assertion that stops the test, because front() on an empty list is undefined.
    ASSERT_EQ(vault->unlockedState()->internetAccounts.size(), 1);
    EXPECT_EQ(vault->unlockedState()->internetAccounts.front().name, QStringLiteral("Mail"));
}

TEST_F(PersoMasterPasswordTest, DefiningOffersBiometricsOnlyWhereTheyAreMissing)
{
    // vaultUsesBiometry without a value means that the test does not touch the setting in that
    // round, which is how the first round meets a vault that was never asked.
    struct Case {
        bool deviceOffersBiometry;
        std::optional<bool> vaultUsesBiometry;
        bool proposed;
    };
    const Case cases[] = {
        {true, std::nullopt, true}, {true, false, true}, {true, true, false}, {false, std::nullopt, false}};
    auto scripted = std::make_shared<ScriptedBiometryAppState>();
    installAppStateServices(scripted);
    auto vault = currentVault();
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round);
        scripted->deviceOffersBiometry = c.deviceOffersBiometry;
        if (c.vaultUsesBiometry) {
            scripted->setBiometryStateOfVault(1, *c.vaultUsesBiometry);
        }
        // The number is raised here, so the trace shows 0 while the password is "Password 1!". A
        // different password per round lets the check at the end of the round prove that this
        // round's story set it.
        const QString password = QStringLiteral("Password %1!").arg(++round);
        int successes = 0;
        int proposals = 0;
        DefineMasterPasswordCallbacks callbacks;
        // A coroutine lambda reads its captures from the closure, so the closure must live until
        // the coroutine ends. The callbacks do, as the story is awaited within the same round.
        callbacks.askNewPassword = [password](bool) -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> answer = password;
            co_return answer;
        };
        callbacks.onSuccess = [&] { ++successes; };
        callbacks.onProposeBiometry = [&] { ++proposals; };
        callbacks.onError = [](std::exception_ptr) { ADD_FAILURE() << "no error expected"; };
        test::await(storyDefineMasterPassword(callbacks));
        EXPECT_EQ(successes, 1);
        EXPECT_EQ(proposals, c.proposed ? 1 : 0);
        EXPECT_TRUE(vault->checkPassword(password));
    }

    // A user who leaves the prompt changes nothing and hears nothing.
    DefineMasterPasswordCallbacks leaving;
    leaving.askNewPassword = [](bool) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> none;
        co_return none;
    };
    leaving.onSuccess = [] { ADD_FAILURE(); };
    leaving.onProposeBiometry = [] { ADD_FAILURE(); };
    leaving.onError = [](std::exception_ptr) { ADD_FAILURE(); };
    test::await(storyDefineMasterPassword(leaving));
    // After four rounds the number is 4, so "Password 4!" from the last round must still be
    // accepted.
    EXPECT_TRUE(vault->checkPassword(QStringLiteral("Password %1!").arg(round)));
}

TEST_F(PersoMasterPasswordTest, RemovingThePasswordTurnsBiometricsOffAndOpensWithoutPrompt)
{
    auto vault = currentVault();
    test::await(vault->registerPassword(kFirst));
    test::await(vault->setupAuthenticationWithBiometrics());
    // The app's setting is kept apart from the stored copy, so it is turned on here explicitly to
    // give the removal something to turn off.
    appState->setBiometryStateOfVault(1, true);

    int successes = 0;
    RemoveMasterPasswordCallbacks callbacks;
    callbacks.onSuccess = [&] { ++successes; };
    callbacks.onError = [](std::exception_ptr) { ADD_FAILURE(); };
    test::await(storyRemoveMasterPassword(callbacks));

    EXPECT_EQ(successes, 1);
    // The setting must be an explicit false; a setting that was merely cleared would compare
    // unequal.
    EXPECT_EQ(appState->biometryStateOfVault(1), std::optional<bool>(false));
    EXPECT_FALSE(biometrySetUp());
    EXPECT_TRUE(store->items.isEmpty());
    vault->lock();
    // Reset just before the unlock, so that prompts caused by the setup above do not count.
    store->promptCalls = 0;
    const Outcome outcome = runUnlockStory();
    EXPECT_TRUE(vault->isUnlocked());
    EXPECT_EQ(outcome.dialogs, 0);
    EXPECT_EQ(store->promptCalls, 0);
}

TEST_F(PersoMasterPasswordTest, AuthorisingAChangeTakesBiometricsOnlyWhenTheyGiveThePassword)
{
    auto vault = currentVault();
    test::await(vault->registerPassword(kFirst));
    // With the copy "old one" the biometric answer does not match the password, so the dialog must
    // appear once and the typed password decides. With the right copy the typed list is empty, so
    // a dialog shown by mistake could not authorise anything.
    struct Case {
        const char* name;
        std::optional<QString> biometricCopy; // none: biometric unlock not set up
        QStringList typed; // the dialog types these, then closes
        bool dialogShown;
        bool authorised;
    };
    const Case cases[] = {
        {"biometric copy right", kFirst, {}, false, true},
        {"biometric copy outdated", QStringLiteral("old one"), {kFirst}, true, true},
        {"no biometry, right password", std::nullopt, {QStringLiteral("wrong"), kFirst}, true, true},
        {"no biometry, dialog closed", std::nullopt, {QStringLiteral("wrong")}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case set up. Otherwise the outdated copy of the second case
        // would still be there in the third, which is meant to run without biometrics.
        test::await(vault->setupAuthenticationWithoutBiometrics());
        if (c.biometricCopy) {
            setUpBiometryWith(*c.biometricCopy);
        }
        // Shared pointers, because the dialog is copied into a function object and the test must
        // read the same counter and answers afterwards.
        auto shown = std::make_shared<int>(0);
        auto answers = std::make_shared<QList<CheckPasswordResult>>();
        const QStringList typed = c.typed;
        ShowPasswordDialog dialog =
            [shown, answers, typed](
                std::function<QCoro::Task<CheckPasswordResult>(QString)> check) -> QCoro::Task<std::optional<QString>> {
            ++*shown;
            std::optional<QString> accepted;
            for (const QString& password : typed) {
                auto checking = check(password);
                const CheckPasswordResult result = co_await std::move(checking);
                answers->append(result);
                if (std::holds_alternative<CheckPasswordSuccess>(result)) {
                    accepted = password;
                    break;
                }
            }
            // Without an accepted password the result is empty, as when the user closes the
            // dialog.
            co_return accepted;
        };
        const bool authorised = test::await(
            storyAuthenticateToUpdateMasterPassword(QStringLiteral("Unlock vault"), QStringLiteral("Cancel"), dialog));
        EXPECT_EQ(authorised, c.authorised);
        EXPECT_EQ(*shown, c.dialogShown ? 1 : 0);
        // Two entries occur in the case that types "wrong" and then the right password. Its first
        // answer must be a refusal and the dialog must still accept a second try.
        if (typed.size() > 1) {
            EXPECT_TRUE(std::holds_alternative<CheckPasswordFailed>(answers->first()));
        }
        EXPECT_FALSE(appState->loaderShown());
    }
}
