// A start of the real program that cannot use its data folder or one of its files: a window says
// which file or folder, why and what to do, then the advice of every failed start, in English and
// in French, and stays; a later launch never ends with success into a process that shows nothing:
// it brings that window to the front, or shows its own.
#include "appstate/real_launches.h"
#include "support/other_user.h"

#include <QScopeGuard>

#include <optional>

#include <unistd.h>

namespace vornalis::test {
namespace {

class StartFailuresTest : public RealLaunchTest {
protected:
    // What a launch that cannot start says, in its language.
    static inline const Said fileInTheWay{
        QStringLiteral("Vornalis cannot start: something other than a file (a folder, for example) is in place of "
                       "one of its files:\n%1\n\nMove it out of the data folder, then start Vornalis again."),
        QStringLiteral("Vornalis ne peut pas démarrer\u00a0: autre chose qu'un fichier (un dossier, par exemple) se "
                       "trouve à la place de l'un de ses fichiers\u00a0:\n%1\n\nDéplacez-le hors du dossier de "
                       "données, puis relancez Vornalis.")};
    static inline const Said fileNotReadable{
        QStringLiteral("Vornalis cannot start: it is not allowed to read one of its files:\n%1\n\nThe file may "
                       "belong to another user, for example after the data folder was restored with sudo. Make it "
                       "yours again (for example with chown), or move it out of the data folder, then start "
                       "Vornalis again."),
        QStringLiteral("Vornalis ne peut pas démarrer\u00a0: il n'a pas le droit de lire l'un de ses fichiers\u00a0:"
                       "\n%1\n\nLe fichier appartient peut-être à un autre utilisateur, par exemple après une "
                       "restauration du dossier de données avec sudo. Rendez-le à votre utilisateur (par exemple "
                       "avec chown), ou déplacez-le hors du dossier de données, puis relancez Vornalis.")};
    static inline const Said folderInTheWay{
        QStringLiteral("Vornalis cannot open its data folder: something other than a folder is in its place:\n%1"
                       "\n\nMove or rename it, or choose another folder with the variable VORNALIS_DATA_DIR, then "
                       "start Vornalis again."),
        QStringLiteral("Vornalis ne peut pas ouvrir son dossier de données\u00a0: autre chose qu'un dossier se "
                       "trouve à sa place\u00a0:\n%1\n\nDéplacez-le ou renommez-le, ou choisissez un autre "
                       "dossier avec la variable VORNALIS_DATA_DIR, puis relancez Vornalis.")};

    static inline const Said folderNotWritable{
        QStringLiteral("Vornalis cannot start: it cannot write in its data folder (%2):\n%1\n\nCheck the "
                       "permissions of the data folder: make sure that you can write in it, then start Vornalis "
                       "again."),
        QStringLiteral("Vornalis ne peut pas démarrer\u00a0: il ne peut pas écrire dans son dossier de données "
                       "(%2)\u00a0:\n%1\n\nVérifiez les permissions du dossier de données\u00a0: assurez-vous que "
                       "vous pouvez y écrire, puis relancez Vornalis.")};
    // The advice that follows whatever a failed start says, up to the support address (a setting of
    // the build).
    static QString withAdvice(const QString& language, const QString& said)
    {
        const QString advice = language == QStringLiteral("fr")
            ? QStringLiteral("L'application n'a pas pu s'initialiser.\n\nNe désinstallez pas l'application pour ne "
                             "pas perdre vos données.\n\nÉcrivez à ")
            : QStringLiteral("The app could not initialize.\n\nDo not uninstall the app because that would remove "
                             "your data.\n\nWrite to ");
        return said + QStringLiteral("\n\n") + advice;
    }

    // The launch says `expected` and its window stays; a later launch on the same folder hands over
    // to it, which brings that window to the front; the folder then is as it was.
    void saysAndStaysAndLaterLaunchesBringItToTheFront(const std::function<QString(const QString&)>& expected,
                                                       const LaunchOptions& options = {})
    {
        for (const QString& language : kLanguages) {
            SCOPED_TRACE(language.toStdString());
            LaunchOptions inLanguage = options;
            inLanguage.language = language;
            QProcess* failed = launch(folder, inLanguage);
            QByteArray said;
            EXPECT_TRUE(waitForSaying(failed, said, expected(language), 60000)) << said.toStdString();
            waitMilliseconds(500);
            ASSERT_NE(failed->state(), QProcess::NotRunning) << "the window of a failed start went away";

            QProcess* later = launch(folder, options);
            ASSERT_TRUE(ended(later, 60000));
            EXPECT_EQ(later->exitCode(), 0) << later->readAllStandardError().toStdString();
            EXPECT_TRUE(waitFor([&] {
                return dayLogs().contains(
                    QStringLiteral("A later launch brings the window of the failed start to the front"));
            })) << dayLogs().toStdString();
            EXPECT_NE(failed->state(), QProcess::NotRunning);
            failed->kill();
            failed->waitForFinished(10000);
        }
    }

    // Kept until the launches have ended.
    std::optional<OtherUser> other;
};

TEST_F(StartFailuresTest, ASettingsFileThatIsAFolderIsNamedInAWindowThatLaterLaunchesBringToTheFront)
{
    const QString settings = QDir(folder).filePath(QStringLiteral("v6-settings.json"));
    ASSERT_TRUE(QDir().mkdir(settings));
    saysAndStaysAndLaterLaunchesBringItToTheFront(
        [&](const QString& language) { return withAdvice(language, fileInTheWay.in(language, settings)); });
    EXPECT_TRUE(QFileInfo(settings).isDir());
}

TEST_F(StartFailuresTest, ASettingsFileThisUserMayNotReadIsNamedInAWindowThatLaterLaunchesBringToTheFront)
{
    LaunchOptions options;
    if (::geteuid() == 0) {
        // Root reads any file: the program runs as another user, on a folder of that user holding
        // a settings file of root's, as a folder restored with sudo holds.
        other.emplace();
        if (!other->unavailable().isEmpty()) {
            GTEST_SKIP() << other->unavailable().toStdString();
        }
        folder = other->folder(QStringLiteral("data"));
        options.program = other->program(program());
        ASSERT_FALSE(folder.isEmpty());
        ASSERT_FALSE(options.program.isEmpty());
        options.through = other->runAs();
        options.variables = other->variables();
    }
    const QString settings = QDir(folder).filePath(QStringLiteral("v6-settings.json"));
    ASSERT_TRUE(writeFile(settings, R"({"K":1})"));
    ASSERT_TRUE(QFile::setPermissions(
        settings, ::geteuid() == 0 ? QFileDevice::ReadOwner | QFileDevice::WriteOwner : QFileDevice::WriteOwner));
    saysAndStaysAndLaterLaunchesBringItToTheFront(
        [&](const QString& language) { return withAdvice(language, fileNotReadable.in(language, settings)); }, options);
    QFile file(settings);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(R"({"K":1})"));
}

TEST_F(StartFailuresTest, AnEmptyDataFolderThisUserCannotWriteIsNamedWithWhyAndToCheckItsPermissions)
{
    // Vornalis has its first files to make there (the device's identity, the vault list), which a
    // folder that this user may not write refuses: the window says why in its own language, not
    // the system's.
    LaunchOptions options;
    if (::geteuid() == 0) {
        // Root writes anywhere: the program runs as another user, on a folder of that user's.
        other.emplace();
        if (!other->unavailable().isEmpty()) {
            GTEST_SKIP() << other->unavailable().toStdString();
        }
        folder = other->folder(QStringLiteral("data"));
        options.program = other->program(program());
        ASSERT_FALSE(folder.isEmpty());
        ASSERT_FALSE(options.program.isEmpty());
        options.through = other->runAs();
        options.variables = other->variables();
    }
    const auto writableAgain = qScopeGuard([&] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    for (const QString& language : kLanguages) {
        SCOPED_TRACE(language.toStdString());
        LaunchOptions inLanguage = options;
        inLanguage.language = language;
        QProcess* failed = launch(folder, inLanguage);
        const QString reason = language == QStringLiteral("fr") ? QStringLiteral("permission refusée")
                                                                : QStringLiteral("permission denied");
        QByteArray said;
        EXPECT_TRUE(waitForSaying(failed, said,
                                  withAdvice(language, folderNotWritable.in(language, folder).arg(reason)), 60000))
            << said.toStdString();
        waitMilliseconds(500);
        EXPECT_NE(failed->state(), QProcess::NotRunning) << "the window of a failed start went away";
        failed->kill();
        failed->waitForFinished(10000);
    }
    EXPECT_EQ(content(), (QMap<QString, QByteArray>{}));
}

TEST_F(StartFailuresTest, ADataFolderPathThatIsAFileIsNamedInAWindowByEveryLaunchWhichWritesNothing)
{
    const QString blocker = home.filePath(QStringLiteral("not-a-folder"));
    ASSERT_TRUE(writeFile(blocker, "mine"));
    // Every launch shows its own window: with no folder there is no owner to hand over to, and none
    // runs without one.
    QMap<QString, QProcess*> launches;
    for (const QString& language : kLanguages) {
        launches.insert(language, launch(blocker, {.language = language}));
    }
    for (auto it = launches.begin(); it != launches.end(); ++it) {
        QByteArray said;
        EXPECT_TRUE(waitForSaying(it.value(), said, folderInTheWay.in(it.key(), blocker), 60000)) << said.toStdString();
    }
    waitMilliseconds(500);
    for (QProcess* process : launches) {
        EXPECT_NE(process->state(), QProcess::NotRunning);
    }
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("mine"));
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("v6-*")}), QStringList());
}

} // namespace
} // namespace vornalis::test
