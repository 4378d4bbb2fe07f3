// What the user is told about the data folder: that another Vornalis already owns it, that it cannot
// be locked and why, that there is no folder to be had and why (the system's reasons in the window's
// language), and, once, what start-up found damaged in it and mended.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/platform_and_web_services/desktop/data_folder_claim.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/root_view.h"
#include "gui/startup/folder_in_use_window.h"
#include "gui/vaults/vault_list_screen.h"
#include "vornalis_core/linux/files_directory.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>

#include <cerrno>
#include <cstring>

namespace vornalis::test {
namespace {

// Runs each data folder notice once in English and once in French. Two tests plant damaged or
// unlisted files in the fixture's data folder, start the application on it, read the dialogs in
// their order, and start again on the same folder to see that the mended state was kept. The other
// three never start the application: they set the language alone, then check the window, or the
// text it builds from values filled in by hand. Files must therefore be written before the start,
// and the language set before a text is asked for.
class DataFolderNoticesTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Reads the test parameter, so it works only inside a running parameterised test.
    QLocale locale() const { return QLocale(QString::fromLatin1(GetParam())); }
    // Compares the language and not the whole locale, so "fr_FR" gives true and "en_GB" false;
    // each expected text picks its wording from this.
    bool french() const { return locale().language() == QLocale::French; }
    // Replaces the whole content of a file in the data folder. The file closes when the function
    // returns, so the bytes are on disk before the application starts. A failed open ends this
    // helper alone, not the test that called it.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(dataDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Starts again on the same folder: this start has nothing to tell.
    void restartWithNothingToTell()
    {
        // Keeps the same folder under a fresh run name, so what the first start wrote back is what
        // this one reads.
        restartOn(dataDir, QStringLiteral("again"), locale());
        waitForScreen<VaultListScreen>();
        // A notice could open shortly after the list screen; without this pause the check below
        // could pass too early.
        QTest::qWait(200);
        EXPECT_EQ(root()->topDialog(), nullptr);
    }
};

TEST_P(DataFolderNoticesTest, ALaunchOnAFolderInUseSaysSoAndCloses)
{
    setAppLocale(locale());
    auto* window = new FolderInUseWindow(QStringLiteral("/home/ann/.local/share/Vornalis"));
    // The window is created without a parent and the test never deletes it. This pointer turns
    // null when the window is destroyed, which is how closing is observed.
    QPointer<FolderInUseWindow> guarded(window);
    window->show();
    auto* text = window->findChild<QLabel*>(QStringLiteral("folderInUseMessage"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(),
              french() ? QStringLiteral(
                  "Vornalis utilise déjà ce dossier de données\u00a0:\n/home/ann/.local/share/Vornalis\n\n"
                  "Utilisez la fenêtre de Vornalis déjà ouverte, ou quittez-la avant de relancer Vornalis.")
                       : QStringLiteral(
                           "Vornalis already uses this data folder:\n/home/ann/.local/share/Vornalis\n\n"
                           "Use the Vornalis window that is already open, or quit it before starting Vornalis again."));
    // OK has the focus, and Return presses it.
    QApplication::setActiveWindow(window);
    // Focus arrives through the event loop once the window is active. The wait must succeed first,
    // because the next lines use the focus widget without a null check.
    ASSERT_TRUE(waitFor([] { return qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr; }, 5000));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), texts().ok());
    // The key goes to whatever has the focus rather than to a button looked up by name, so this
    // also proves that the user needs no Tab or mouse.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guarded.isNull(); }, 5000)) << "OK closes the window";
}

TEST_P(DataFolderNoticesTest, StartUpTellsOnceWhichVaultsItListedAgainAndWhatTheDamagedSettingsLost)
{
    // A vault whose list is gone, and settings cut short inside the paired browsers.
    writeFile(QStringLiteral("v6-vault1.DATA.txt"), "content\nbackup");
    // Vault 2 has an offline cache and no data file. It must not come back in the list, which ends
    // with one vault, but the notice has to mention such files.
    writeFile(QStringLiteral("v6-vault2.OFFLINE_CACHE.json"), "{}");
    // The text stops inside the second key of the first browser entry, so neither the array nor
    // the outer object is closed and it is not valid JSON.
    writeFile(QStringLiteral("v6-settings.json"),
              R"({"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS":60,"AUTHORIZED_SOCKET_CLIENTS":[{"authorizationId":"a","na)");

    startApp(locale());
    // The list that held the names is gone, so the name comes from the number in the file name:
    // v6-vault1 gives "Vault 1".
    const QString name = french() ? QStringLiteral("Coffre-fort 1") : QStringLiteral("Vault 1");
    auto* vaults = waitForDialog<InWindowDialog>();
    ASSERT_NE(vaults, nullptr);
    EXPECT_TRUE(showsText(vaults,
                          texts().vault_list_damaged() + QStringLiteral("\n\n")
                              + texts().vault_list_recovered_message(QStringLiteral("\u201c%1\u201d").arg(name))
                              + QStringLiteral("\n\n") + texts().vault_list_organisation_files_found()));
    // The check above takes its expected text from the same source as the dialog, so a wrong
    // translation would pass it. This one pins the words themselves in each language.
    EXPECT_TRUE(texts().vault_list_organisation_files_found().contains(
        french() ? QStringLiteral("Un coffre-fort PRO ne peut pas être listé à nouveau à partir de ses fichiers")
                 : QStringLiteral("A PRO vault cannot be listed again from its files")));
    EXPECT_TRUE(showsText(vaults, texts().vault_list_recovered_title()));
    // Stops the test here if the list is empty, since the next line takes its first entry.
    ASSERT_EQ(vaultListOrchestrator().value().size(), 1);
    EXPECT_EQ(vaultDisplayName(vaultListOrchestrator().value().first()), name);
    shot(QStringLiteral("f1_vaults_listed_again"));
    click(button(vaults, texts().ok()));

    // The second dialog follows the first. Comparing with the old pointer keeps the test from
    // taking the dialog just dismissed for the new one.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() && root()->topDialog() != vaults; }));
    auto* settings = qobject_cast<InWindowDialog*>(root()->topDialog());
    ASSERT_NE(settings, nullptr);
    // The end of the copy's name varies, hence the wildcard. There must be exactly one copy,
    // because its path is part of the message expected below.
    const QStringList copies = QDir(dataDir.path()).entryList({QStringLiteral("v6-settings.json.damaged-*")});
    ASSERT_EQ(copies.size(), 1);
    const QString said = texts().settings_damaged_kept_aside(dataDir.filePath(copies.first())) + QStringLiteral("\n\n")
        + texts().settings_damaged_unread() + QStringLiteral("\n\n") + texts().settings_damaged_pair_browsers();
    EXPECT_TRUE(showsText(settings, said));
    EXPECT_TRUE(said.contains(
        french() ? QStringLiteral("Les navigateurs configurés avec Vornalis doivent être configurés à nouveau.")
                 : QStringLiteral("Browsers paired with Vornalis must be paired again.")));
    shot(QStringLiteral("f2_settings_repaired"));
    click(button(settings, texts().ok()));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));

    // The next start has nothing more to tell, and the vault keeps the name it was listed under.
    restartWithNothingToTell();
    ASSERT_EQ(vaultListOrchestrator().value().size(), 1);
    EXPECT_EQ(vaultDisplayName(vaultListOrchestrator().value().first()), name);
}

TEST_P(DataFolderNoticesTest, AVaultFileThatASoundListDoesNotNameIsListedAgainWithTheSameNotice)
{
    // The list names only a vault whose file is gone; the file of vault 3 is there.
    writeFile(QStringLiteral("v6-vaults.json"),
              R"({"nextVaultIndex":6,"persoVaultList":[{"index":5,"name":"Gone"}],"proVaultList":[]})");
    // The list beside it is valid JSON, but its one entry has the index 5, so nothing names this
    // file. Vault 3 must be added while the entry "Gone" stays, although it has no data file.
    writeFile(QStringLiteral("v6-vault3.DATA.txt"), "content\nbackup");

    startApp(locale());
    const QString name = french() ? QStringLiteral("Coffre-fort 3") : QStringLiteral("Vault 3");
    auto* vaults = waitForDialog<InWindowDialog>();
    ASSERT_NE(vaults, nullptr);
    EXPECT_TRUE(showsText(vaults, texts().vault_list_recovered_title()));
    // Two paragraphs here, against three in the previous test: no offline cache was planted, so
    // nothing is said about organisation files.
    EXPECT_TRUE(showsText(vaults,
                          texts().vault_list_damaged() + QStringLiteral("\n\n")
                              + texts().vault_list_recovered_message(QStringLiteral("\u201c%1\u201d").arg(name))));
    QStringList listed;
    for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
        listed.append(vaultDisplayName(description));
    }
    // Compared as sets because the order does not matter. A set would hide a vault listed twice;
    // the count of two after the restart catches that.
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), (QSet<QString>{name, QStringLiteral("Gone")}));
    click(button(vaults, texts().ok()));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));

    restartWithNothingToTell();
    EXPECT_EQ(vaultListOrchestrator().value().size(), 2);
}

TEST_P(DataFolderNoticesTest, ALaunchWithoutAUsableDataFolderSaysWhyAndWhatToDo)
{
    setAppLocale(locale());
    // Filled in by hand, so no real folder is touched. Two situations are covered: something else
    // stands at the path, or creating the folder failed with an error number.
    FilesDirectoryChoice inTheWay;
    inTheWay.path = QStringLiteral("/home/ann/.local/share/Vornalis");
    inTheWay.inTheWay = true;
    FilesDirectoryChoice notMade;
    notMade.path = inTheWay.path;
    notMade.errorNumber = EACCES;
    notMade.systemReason = QStringLiteral("Permission denied");
    EXPECT_EQ(FolderInUseWindow::message(inTheWay),
              french() ? QStringLiteral(
                  "Vornalis ne peut pas ouvrir son dossier de données\u00a0: autre chose qu'un dossier se trouve à "
                  "sa place\u00a0:\n/home/ann/.local/share/Vornalis\n\nDéplacez-le ou renommez-le, ou choisissez "
                  "un autre dossier avec la variable VORNALIS_DATA_DIR, puis relancez Vornalis.")
                       : QStringLiteral(
                           "Vornalis cannot open its data folder: something other than a folder is in its place:\n"
                           "/home/ann/.local/share/Vornalis\n\nMove or rename it, or choose another folder with the "
                           "variable VORNALIS_DATA_DIR, then start Vornalis again."));
    EXPECT_EQ(FolderInUseWindow::message(notMade),
              french()
                  ? QStringLiteral(
                      "Vornalis ne peut pas créer son dossier de données (permission refusée)\u00a0:\n"
                      "/home/ann/.local/share/Vornalis\n\nVérifiez que vous pouvez écrire dans le dossier qui le "
                      "contient, ou choisissez un autre dossier avec la variable VORNALIS_DATA_DIR, puis relancez "
                      "Vornalis.")
                  : QStringLiteral(
                      "Vornalis cannot create its data folder (permission denied):\n/home/ann/.local/share/Vornalis"
                      "\n\nMake sure that you can write in the folder that holds it, or choose another folder with "
                      "the variable VORNALIS_DATA_DIR, then start Vornalis again."));
    // The system's reason in the window's language, as for a lock; an error that the window does not
    // word itself in the system's words.
    struct Reason {
        int errorNumber;
        QString en, fr;
    };
    // The system's words depend on its own locale, so they are asked for here rather than written
    // out, and the same text is expected in both languages.
    const QString otherError = QString::fromLocal8Bit(std::strerror(EBUSY));
    // EPERM must give the same words as EACCES in the texts above, "permission denied", though the
    // system words the two differently.
    for (const Reason& reason :
         {Reason{EPERM, QStringLiteral("permission denied"), QStringLiteral("permission refusée")},
          Reason{EROFS, QStringLiteral("read-only file system"),
                 QStringLiteral("système de fichiers en lecture seule")},
          Reason{ENAMETOOLONG, QStringLiteral("file name too long"), QStringLiteral("nom de fichier trop long")},
          Reason{EBUSY, otherError, otherError}}) {
        notMade.errorNumber = reason.errorNumber;
        // The system's own words are supplied in every round, even where the window has its own.
        // For the first three errors the message must follow the number and leave these words out.
        notMade.systemReason = QString::fromLocal8Bit(std::strerror(reason.errorNumber));
        // Keeps the text before the first line break, where the reason stands in parentheses; the
        // path and the advice that follow were compared in full above.
        const QString said = FolderInUseWindow::message(notMade).section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(said,
                  french()
                      ? QStringLiteral("Vornalis ne peut pas créer son dossier de données (%1)\u00a0:").arg(reason.fr)
                      : QStringLiteral("Vornalis cannot create its data folder (%1):").arg(reason.en));
    }
    // Built from the folder choice this time, and closed directly rather than with OK: it must
    // show the same text as the static message and still be destroyed.
    auto* window = new FolderInUseWindow(inTheWay);
    QPointer<FolderInUseWindow> guarded(window);
    window->show();
    auto* text = window->findChild<QLabel*>(QStringLiteral("folderInUseMessage"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), FolderInUseWindow::message(inTheWay));
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return guarded.isNull(); }, 5000));
}

TEST_P(DataFolderNoticesTest, AFolderThatCannotBeLockedGivesTheSystemsReasonInTheWindowsLanguage)
{
    setAppLocale(locale());
    const QString folder = QStringLiteral("/home/ann/.local/share/Vornalis");
    const QString file = folder + QStringLiteral("/v6-folder.lock");
    struct Case {
        DataFolderLockRefused::Reason reason;
        int errorNumber;
        QString en, fr; // the reason's line
    };
    using Reason = DataFolderLockRefused::Reason;
    // Each case pairs a refusal and an error number with the full line expected. The refusal picks
    // the sentence and the number picks the words in parentheses: fileNotCreated with EROFS gives
    // "cannot be created (read-only file system)". The lock file's path ends every line except the
    // one for noLocks, where the file system itself is at fault.
    const QList<Case> cases = {
        {Reason::noLocks, ENOLCK,
         QStringLiteral("The file system of this folder cannot lock files (no locks available)."),
         QStringLiteral(
             "Le système de fichiers de ce dossier ne sait pas verrouiller les fichiers (aucun verrou disponible).")},
        {Reason::fileNotCreated, EACCES, QStringLiteral("Its lock file cannot be created (permission denied): ") + file,
         QStringLiteral("Son fichier de verrou ne peut pas être créé (permission refusée)\u00a0: ") + file},
        {Reason::fileNotOpened, EPERM, QStringLiteral("Its lock file cannot be opened (permission denied): ") + file,
         QStringLiteral("Son fichier de verrou ne peut pas être ouvert (permission refusée)\u00a0: ") + file},
        {Reason::fileNotCreated, EROFS,
         QStringLiteral("Its lock file cannot be created (read-only file system): ") + file,
         QStringLiteral("Son fichier de verrou ne peut pas être créé (système de fichiers en lecture seule)\u00a0: ")
             + file},
        {Reason::fileNotOpened, EIO, QStringLiteral("Its lock file cannot be opened (input/output error): ") + file,
         QStringLiteral("Son fichier de verrou ne peut pas être ouvert (erreur d'entrée-sortie)\u00a0: ") + file},
        // An error that the window does not word itself keeps the system's own words.
        {Reason::fileNotOpened, EBUSY,
         QStringLiteral("Its lock file cannot be opened (%1): ").arg(QString::fromLocal8Bit(std::strerror(EBUSY)))
             + file,
         QStringLiteral("Son fichier de verrou ne peut pas être ouvert (%1)\u00a0: ")
                 .arg(QString::fromLocal8Bit(std::strerror(EBUSY)))
             + file},
    };
    for (const Case& c : cases) {
        // A refused claim put together by hand, so every error can be tried without a file system
        // that produces it.
        DataFolderClaim claim;
        claim.outcome = DataFolderClaim::Outcome::refused;
        claim.refusal = DataFolderLockRefused(c.reason, file, c.errorNumber);
        // Blank lines separate the paragraphs, and the reason is the second one, at index 1. The
        // size is checked first because reading that index in a shorter list would be out of
        // range.
        const QStringList paragraphs = FolderInUseWindow::message(claim, folder).split(QStringLiteral("\n\n"));
        ASSERT_GE(paragraphs.size(), 2) << c.errorNumber;
        EXPECT_EQ(paragraphs[1], french() ? c.fr : c.en);
    }
}

// The suffix of each test name is the first two letters of the locale, "en" or "fr". Suffixes must
// differ, so adding "en_US" beside "en_GB" would need a longer one.
INSTANTIATE_TEST_SUITE_P(Languages, DataFolderNoticesTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
