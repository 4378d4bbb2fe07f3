// A save that the disk refuses (full, a folder that cannot be written to, or a folder that is no
// longer where it was opened) says so in the user's language, keeps the form open with what was
// typed, shows nothing of the change in the lists, and Save works once the disk has room again (or
// the folder is back): the change then exists once. A vault whose files a backup replaced while it
// was open is not written over. A change a browser asks for and this device refuses is told in the
// window as well. In English and French.
#include "gui_fixture.h"

#include "browser/test_extension.h"
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/platform_and_web_services/files/data_folder_lock.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/shell/socket_server_banner.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/refused_writes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <vector>

namespace vornalis::test {
namespace {

// Whether this process listens on the TCP port, read from the kernel's socket tables: other test
// processes running at the same time take ports of the same range, so a connection that succeeds
// does not say whose server answered.
bool thisProcessListensOn(int port)
{
    // The check goes in two passes. The first collects the inode numbers of sockets that listen on
    // the port, whichever process owns them; the second looks for one of those inodes among this
    // process's own descriptors. The inode is what ties a row of the kernel's table to a
    // descriptor, since the row does not name a process.
    QSet<QString> inodes;
    // Both address families are read because the server may listen on either. A table that cannot
    // be opened is skipped, so a machine without IPv6 is still judged on its IPv4 table.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        file.readLine(); // the heading
        while (!file.atEnd()) {
            // Runs of spaces count as one separator, so the state is field 3 and the inode field
            // 9. A row with fewer than ten fields is dropped before field 9 is read. State 0A is a
            // listening socket; connections already established on the same port carry another
            // state and do not count.
            const QStringList fields = QString::fromLatin1(file.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
            if (fields.size() < 10 || fields.at(3) != QStringLiteral("0A")) {
                continue;
            }
            bool ok = false;
            // The local address is written as hexadecimal address:port, and an IPv6 address has
            // the same shape. The part after the last colon is read in base 16: "0100007F:1F90"
            // gives "1F90", which is 8080. `ok` keeps an unreadable port, which would convert to
            // 0, from matching.
            const int localPort = fields.at(1).section(QLatin1Char(':'), -1).toInt(&ok, 16);
            if (ok && localPort == port) {
                inodes.insert(fields.at(9));
            }
        }
    }
    // Each open descriptor is a link in this folder, and a socket's link reads like
    // "socket:[12345]". Qt sees such an entry as neither a regular file nor a folder, so without
    // the System filter it would not be listed.
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
        const QString name = QFileInfo(target).fileName();
        for (const QString& inode : inodes) {
            // Qt may give the link's target as an absolute path, with the folder in front of
            // "socket:[12345]", so the end of the path and its last component are compared rather
            // than the whole. The opening bracket is part of the comparison: inode 345 does not
            // match "socket:[12345]".
            if (target.endsWith(QStringLiteral("socket:[") + inode + QLatin1Char(']'))
                || name == QStringLiteral("socket:[") + inode + QLatin1Char(']')) {
                return true;
            }
        }
    }
    // This is also the answer when neither table could be read, so a false result means something
    // only after the same call has returned true for the port.
    return false;
}

// The expected messages are written out here instead of being taken from the application's own
// translations, so a message that changes or falls back to the other language makes the tests
// fail. The two messages with %1 are completed by the tests with the full path.
struct Language {
    const char* locale;
    QString diskFull;
    QString folderNotWritable;
    QString folderReplaced; // {folder}: %1
    QString fileReplaced; // {file}: %1
};

class RefusedSaveGuiTest : public GuiTest, public ::testing::WithParamInterface<Language> {
protected:
    // The refusal is set on the name of the open vault's file, and the errno decides which message
    // the user should see: ENOSPC for the full disk, EROFS for the folder that cannot be written
    // to. It needs `vault` to be set, and the tests lift it with refused.allow().
    void refuseVaultWrites(int error) { refused.refuse(PersoVaultPersistor::fileName(vault->vaultIndex()), error); }
    // The account creation opened, `name` typed in its name field.
    InternetAccountCreationScreen* creationNamed(const QString& name)
    {
        openInternetAccountCreation();
        auto* creation = waitForScreen<InternetAccountCreationScreen>();
        // Typed text goes to the widget that has the focus, so the name field takes it first. When
        // the screen does not appear nothing is typed and null is returned, which the callers
        // check before using the form.
        if (creation != nullptr) {
            creation->form()->nameField()->setFocus();
            typeText(name);
        }
        return creation;
    }

    // The account names in the vault file, read by a second engine as a restart would.
    QStringList namesInFile() const
    {
        // A new orchestrator on the same vault index has none of the first one's memory, so an
        // account that was shown but never written is missing from its list. It must be unlocked
        // before its state is read; this works here because the test vault has no password.
        auto reader =
            PersoVaultOrchestrator::create(PersoVaultPublicDescription{vault->vaultIndex(), QStringLiteral("Test")});
        await(reader->authWithoutPassword());
        QStringList names;
        for (const InternetAccountState& account : reader->unlockedState()->internetAccounts) {
            names.append(account.name);
        }
        return names;
    }

    // The data folder taken as the program takes it at start: from then on its files are known as
    // the program writes and reads them.
    std::unique_ptr<DataFolderLock> holdDataFolder()
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result: the
        // caller gets null and has to check it. The caller must also keep the returned lock for as
        // long as the folder is to stay held.
        auto lock = DataFolderLock::tryTake(dataDir.path());
        EXPECT_NE(lock, nullptr);
        if (lock) {
            VornalisFiles::useHeldFolder(*lock);
        }
        return lock;
    }
    QString vaultFile() const { return VornalisFiles::getFile(PersoVaultPersistor::fileName(vault->vaultIndex())); }
    static bool copyKeepingTime(const QString& from, const QString& to)
    {
        // With -p the copy carries the modification time of its source, as a restored backup does.
        // An existing target is written in place, so its content and time go back while it stays
        // the same file on disk. A cp that cannot be started or that fails gives a non-zero
        // result, hence false.
        return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-p"), from, to}) == 0;
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened gives a marker text instead of no bytes, so it is not
        // mistaken for an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }

    // Null until the test has created its vault; the helpers above that use its index must not be
    // called before that.
    std::shared_ptr<PersoVaultOrchestrator> vault;
    RefusedWrites refused;
    // The copies are kept outside the data folder, so they neither appear among the files a test
    // looks at nor move away when the data folder is renamed.
    QTemporaryDir backups;
};

// Each refused save is looked at from two or three sides: the form still on top with its text, the
// accounts the application holds in memory, and for the creation also the file read again. The two
// saves that go through are checked in memory and in the file, where an exact list shows a double
// as well as a loss.
TEST_P(RefusedSaveGuiTest, ARefusedSaveSaysWhyKeepsTheFormAndSucceedsOnceWhenSpaceIsBack)
{
    startApp(QLocale(QString::fromLatin1(GetParam().locale)));
    waitForScreen<VaultListScreen>();
    vault = createPersonalVault(QStringLiteral("Test"));
    // The pointer to this screen is kept: later comparisons with it show that a successful save
    // closes the form and returns to this very screen, not to a new one.
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    auto* vaultScreen = waitForScreen<VaultScreen>();
    ASSERT_NE(vaultScreen, nullptr);

    // A new account on a full disk.
    refuseVaultWrites(ENOSPC);
    auto* creation = creationNamed(QStringLiteral("Mail"));
    ASSERT_NE(creation, nullptr);
    InternetAccountForm* form = creation->form();
    form->passwordField()->setFocus();
    typeText(QStringLiteral("Disk-Full-1"));
    click(form->saveButton());
    // The save finishes after the click has returned, so its message is waited for. When it never
    // comes, the toasts that were shown are printed in its place.
    ASSERT_TRUE(waitFor([&] { return toasts().contains(GetParam().diskFull); }))
        << toasts().join(QLatin1Char('|')).toStdString();
    shot(QStringLiteral("92_save_refused_disk_full"));
    EXPECT_EQ(navigator()->top(), creation);
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Mail"));
    EXPECT_EQ(form->passwordField()->text(), QStringLiteral("Disk-Full-1"));
    // The button can still be disabled when the message appears, and a click on a disabled button
    // does nothing. Waiting here makes sure that the second click below really starts a save.
    EXPECT_TRUE(waitFor([&] { return form->saveButton()->isEnabled(); }));
    EXPECT_TRUE(accountsNamed(QStringLiteral("Mail")).isEmpty());
    EXPECT_TRUE(namesInFile().isEmpty());

    // Space is back: the same Save makes the account, once.
    refused.allow();
    // The toasts are emptied so that what is read afterwards comes from the second attempt.
    root()->toasts()->clear();
    click(form->saveButton());
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(texts().account_created()); }));
    // Exactly one: had the refused attempt stayed behind in memory, this save would have brought a
    // second "Mail" with it.
    EXPECT_EQ(accountsNamed(QStringLiteral("Mail")).size(), 1);
    EXPECT_EQ(namesInFile(), QStringList{QStringLiteral("Mail")});

    // An edition in a folder that cannot be written to: the form stays with the new name.
    refuseVaultWrites(EROFS);
    root()->toasts()->clear();
    openInternetAccountEdition(accountsNamed(QStringLiteral("Mail")).first()->id);
    auto* edition = waitForScreen<InternetAccountEditionScreen>();
    ASSERT_NE(edition, nullptr);
    edition->form()->nameField()->setFocus();
    // Typing adds to what the field holds, so the old name is removed first; otherwise the field
    // would contain both names.
    edition->form()->nameField()->clear();
    typeText(QStringLiteral("Post"));
    click(edition->form()->saveButton());
    ASSERT_TRUE(waitFor([&] { return toasts().contains(GetParam().folderNotWritable); }))
        << toasts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(navigator()->top(), edition);
    EXPECT_EQ(edition->form()->nameField()->text(), QStringLiteral("Post"));
    // The form holds "Post" while the list still holds "Mail": the new name must not reach the
    // application's state before it has been written.
    EXPECT_EQ(accountsNamed(QStringLiteral("Mail")).size(), 1);
    EXPECT_TRUE(accountsNamed(QStringLiteral("Post")).isEmpty());

    refused.allow();
    EXPECT_TRUE(waitFor([&] { return edition->form()->saveButton()->isEnabled(); }));
    click(edition->form()->saveButton());
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_TRUE(waitFor([&] { return accountsNamed(QStringLiteral("Post")).size() == 1; }));
    EXPECT_TRUE(accountsNamed(QStringLiteral("Mail")).isEmpty());
    // One name in the file shows that the edition changed the existing account and that the
    // refused attempt added none.
    EXPECT_EQ(namesInFile(), QStringList{QStringLiteral("Post")});
}

TEST_P(RefusedSaveGuiTest, ASaveInAFolderReplacedWhileRunningSaysWhatHappenedAndWritesNeitherFolder)
{
    startApp(QLocale(QString::fromLatin1(GetParam().locale)));
    waitForScreen<VaultListScreen>();
    vault = createPersonalVault(QStringLiteral("Test"));
    // The folder taken as the program takes it at start.
    const QString folder = dataDir.path();
    // Here the folder is taken after the vault was created, and the lock is kept in the test
    // itself so that the folder stays held through both renames.
    auto lock = DataFolderLock::tryTake(folder);
    ASSERT_NE(lock, nullptr);
    VornalisFiles::useHeldFolder(*lock);
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    auto* vaultScreen = waitForScreen<VaultScreen>();
    ASSERT_NE(vaultScreen, nullptr);
    auto* creation = creationNamed(QStringLiteral("Mail"));
    ASSERT_NE(creation, nullptr);
    InternetAccountForm* form = creation->form();

    // Renamed away while the program runs, and a fresh folder at its path (as a later launch makes).
    const QString away = folder + QStringLiteral("-away");
    // After these two steps the path names an empty folder, while the folder the program holds
    // lives on under the "-away" name. A program that went by the path alone would write the vault
    // into the new folder without noticing.
    ASSERT_TRUE(QFile::rename(folder, away));
    ASSERT_TRUE(QDir().mkdir(folder));
    click(form->saveButton());
    const QString said = GetParam().folderReplaced.arg(folder);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(said); })) << toasts().join(QLatin1Char('|')).toStdString();
    shot(QStringLiteral("93_save_refused_folder_replaced"));
    // The form must survive this refusal too, since the same Save is used again once the folder is
    // back.
    EXPECT_EQ(navigator()->top(), creation);
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Mail"));
    EXPECT_TRUE(accountsNamed(QStringLiteral("Mail")).isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << "nothing in the fresh folder";

    // Put back, the same Save makes the account, once, in the folder taken.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // QFile::rename does not replace an existing target, so the fresh folder had to be removed
    // before the held one could return to its path.
    ASSERT_TRUE(QFile::rename(away, folder));
    EXPECT_TRUE(waitFor([&] { return form->saveButton()->isEnabled(); }));
    click(form->saveButton());
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_TRUE(waitFor([&] { return accountsNamed(QStringLiteral("Mail")).size() == 1; }));
    EXPECT_EQ(namesInFile(), QStringList{QStringLiteral("Mail")});
}

TEST_P(RefusedSaveGuiTest, ASaveOverAVaultRestoredWhileRunningSaysSoAndLeavesTheRestoredFilesAsTheyAre)
{
    startApp(QLocale(QString::fromLatin1(GetParam().locale)));
    waitForScreen<VaultListScreen>();
    // The folder is taken before the vault exists, so the vault's files are known to the program
    // from their first writing. A later replacement can then be told from the program's own
    // writes.
    const auto lock = holdDataFolder();
    ASSERT_NE(lock, nullptr);
    vault = createPersonalVault(QStringLiteral("Test"));
    await(vault->createInternetAccount(
        {.name = QStringLiteral("Before"), .password = QStringLiteral("pw-1"), .parentID = QStringLiteral("0_0")}));
    // The vault list is saved and put back together with the vault file, as a backup of the folder
    // would do, and both are checked at the end.
    const QString vaultList = VornalisFiles::getFile(RawVaultListPersistor::kFileName);
    ASSERT_TRUE(backups.isValid());
    const QString vaultBackup = backups.filePath(QStringLiteral("vault"));
    const QString listBackup = backups.filePath(QStringLiteral("list"));
    ASSERT_TRUE(copyKeepingTime(vaultFile(), vaultBackup));
    ASSERT_TRUE(copyKeepingTime(vaultList, listBackup));
    // This second account is written after the copies were made, so the live file holds Before and
    // After while the backup holds Before alone. Without it, putting the backup back would not
    // change the vault's content.
    await(vault->createInternetAccount(
        {.name = QStringLiteral("After"), .password = QStringLiteral("pw-2"), .parentID = QStringLiteral("0_0")}));
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    auto* creation = creationNamed(QStringLiteral("Mail"));
    ASSERT_NE(creation, nullptr);

    // The backup copied back over the vault's files while it is open.
    ASSERT_TRUE(copyKeepingTime(vaultBackup, vaultFile()));
    ASSERT_TRUE(copyKeepingTime(listBackup, vaultList));
    click(creation->form()->saveButton());
    // The message names the vault file, not the list, although both were put back.
    const QString said = GetParam().fileReplaced.arg(vaultFile());
    ASSERT_TRUE(waitFor([&] { return toasts().contains(said); })) << toasts().join(QLatin1Char('|')).toStdString();
    shot(QStringLiteral("93_save_refused_file_restored"));
    EXPECT_EQ(navigator()->top(), creation);
    EXPECT_EQ(creation->form()->nameField()->text(), QStringLiteral("Mail"));
    EXPECT_TRUE(accountsNamed(QStringLiteral("Mail")).isEmpty());
    // The bytes are compared inside EXPECT_TRUE so that a difference prints the short message and
    // not the content of two binary files.
    EXPECT_TRUE(bytesOf(vaultFile()) == bytesOf(vaultBackup)) << "the restored vault file was written over";
    EXPECT_TRUE(bytesOf(vaultList) == bytesOf(listBackup)) << "the restored vault list was written over";
    // After is gone and Mail was not added: the file holds what the backup held, even though the
    // open vault still knew of After when Save was pressed.
    EXPECT_EQ(namesInFile(), QStringList{QStringLiteral("Before")});
}

TEST_P(RefusedSaveGuiTest, ABrowserChangeThisDeviceRefusesIsToldInTheWindowAndAReplacedFolderStopsTheLink)
{
    startApp(QLocale(QString::fromLatin1(GetParam().locale)));
    waitForScreen<VaultListScreen>();
    auto lock = holdDataFolder();
    ASSERT_NE(lock, nullptr);
    vault = createPersonalVault(QStringLiteral("Test"));
    ASSERT_TRUE(backups.isValid());
    const QString vaultBackup = backups.filePath(QStringLiteral("vault"));
    ASSERT_TRUE(copyKeepingTime(vaultFile(), vaultBackup));

    auto& socketServer = ServiceLocator::instance().requireSocketServer();
    // The server publishes its port once it listens, so the port is waited for before it is read
    // out of the optional.
    ASSERT_TRUE(waitFor([&] { return socketServer.value().usedPort.has_value(); }));
    const int port = *socketServer.value().usedPort;
    // This also proves that the helper can see the port while it is open; the opposite check at
    // the end of the test relies on it.
    ASSERT_TRUE(thisProcessListensOn(port));
    TestExtension browser(QStringLiteral("refused-browser"), port);
    ASSERT_TRUE(browser.connected);
    // The code is made for this browser's identifier and key and for this one vault. The browser
    // then sends it back, and requests are sent only once the answer says it is verified.
    const SetupCode setup = socketServer.generateSetupCode(QStringLiteral("Browser"), browser.authorizationId,
                                                           browser.keyBase64(), vault->vaultIndex());
    ASSERT_EQ(json::dumpString(browser.verifyCode(setup.code)), QStringLiteral(R"({"isVerified":true})"));
    // Sends a creation request and returns the answer as JSON text, so that a whole answer is
    // compared at once. The host makes the address, and the account is later looked up under that
    // host as its name.
    const auto create = [&](const QString& host) {
        return json::dumpString(browser.request(Json{{"request", "createAccountInVault"},
                                                     {"vaultId", vault->vaultIndex()},
                                                     {"url", "https://" + host.toStdString() + "/"},
                                                     {"login", "me"},
                                                     {"password", "pw"}}));
    };
    // A request that succeeds first shows that the link works, so the errors below come from the
    // refusals. It also adds an account after the backup was copied, which makes the restored file
    // differ from the live one.
    ASSERT_EQ(create(QStringLiteral("first.example")), QStringLiteral(R"({"success":true})"));

    const QString folder = dataDir.path();
    const QString away = folder + QStringLiteral("-away");
    // The name labels a failure and also gives the host of the request; `make` brings the refusal
    // about, and `said` is the toast expected for it.
    struct Refusal {
        const char* name;
        std::function<void()> make;
        QString said;
    };
    // The order matters. The second entry replaces the errno of the first, and the third lifts the
    // simulated error so that the restored file alone causes the refusal. The replaced folder
    // comes last because it ends the link with the browser. An ASSERT inside one of these
    // functions leaves that function only; the loop goes on.
    const std::vector<Refusal> refusals{
        {"disk full", [&] { refuseVaultWrites(ENOSPC); }, GetParam().diskFull},
        {"folder not writable", [&] { refuseVaultWrites(EROFS); }, GetParam().folderNotWritable},
        {"vault file restored",
         [&] {
             refused.allow();
             ASSERT_TRUE(copyKeepingTime(vaultBackup, vaultFile()));
         },
         GetParam().fileReplaced.arg(vaultFile())},
        {"data folder replaced", [&] { ASSERT_TRUE(QFile::rename(folder, away) && QDir().mkdir(folder)); },
         GetParam().folderReplaced.arg(folder)},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        root()->toasts()->clear();
        refusal.make();
        // "disk full" becomes "disk-full.example". Each refusal has its own host, so the lookup
        // below cannot find an account left by another round.
        const QString host =
            QString::fromLatin1(refusal.name).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".example");
        // The browser gets the same general error for each of the four refusals; the actual reason
        // is told in the window.
        EXPECT_EQ(create(host), QStringLiteral(R"({"error":"contract_error"})"));
        EXPECT_TRUE(waitFor([&] { return toasts().contains(refusal.said); }))
            << toasts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(accountsNamed(host).isEmpty());
        // Comparing addresses works because the loop takes its elements by reference. One picture
        // is enough, so it is taken in the first round.
        if (&refusal == &refusals.front()) {
            shot(QStringLiteral("93_browser_change_refused"));
        }
    }

    // The process whose folder was replaced serves browsers no more: they are to find the one that
    // takes the folder now at its path.
    EXPECT_TRUE(browser.client.waitClosed());
    // The server's published state and the kernel's table are both checked: the first could be
    // cleared while the socket still listens.
    EXPECT_FALSE(socketServer.value().usedPort.has_value());
    EXPECT_FALSE(thisProcessListensOn(port));
    // The bar across the window says why, not that the set-up failed.
    SocketServerBanner* bar = root()->socketServerBanner();
    EXPECT_TRUE(waitFor([&] { return bar->isVisible(); }));
    EXPECT_TRUE(showsText(bar, texts().socket_server_stopped_folder_moved()));
    EXPECT_FALSE(showsText(bar, texts().socket_server_failed()));
    // The lock is let go before the folders are exchanged again. Putting the original folder back
    // at its path leaves nothing behind under the "-away" name.
    lock.reset();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::rename(away, folder));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, RefusedSaveGuiTest,
    ::testing::Values(
        Language{
            "en_GB", QStringLiteral("The disk is full: the change was not saved. Free some space, then save again."),
            QStringLiteral("The data folder cannot be written to: the change was not saved."),
            QStringLiteral(
                "The data folder is no longer where Vornalis opened it: it was moved, renamed or replaced while "
                "Vornalis was running. The change was not saved. Quit Vornalis, then start it again to open the "
                "folder that is there now:\n%1"),
            QStringLiteral("A file of the data folder was changed or replaced while Vornalis was running (a backup "
                           "put back, for example). The change was not saved, so as not to overwrite that file. "
                           "Quit Vornalis, then start it again to open the file that is there now:\n%1")},
        Language{
            "fr_FR",
            QStringLiteral("Le disque est plein\u00a0: la modification n'a pas été enregistrée. Libérez de l'espace, "
                           "puis enregistrez à nouveau."),
            QStringLiteral("Le dossier des données n'est pas accessible en écriture\u00a0: la modification n'a "
                           "pas été enregistrée."),
            QStringLiteral(
                "Le dossier des données n'est plus là où Vornalis l'a ouvert\u00a0: il a été déplacé, renommé "
                "ou remplacé pendant que Vornalis était ouvert. La modification n'a pas été enregistrée. Quittez "
                "Vornalis, puis relancez-le pour ouvrir le dossier qui s'y trouve maintenant\u00a0:\n%1"),
            QStringLiteral("Un fichier du dossier des données a été modifié ou remplacé pendant que Vornalis était "
                           "ouvert (une sauvegarde remise en place, par exemple). La modification n'a pas été "
                           "enregistrée, pour ne pas écraser ce fichier. Quittez Vornalis, puis relancez-le pour "
                           "ouvrir le fichier qui s'y trouve maintenant\u00a0:\n%1")}),
    [](const auto& info) { return std::string(info.param.locale).substr(0, 2); });

} // namespace
} // namespace vornalis::test
