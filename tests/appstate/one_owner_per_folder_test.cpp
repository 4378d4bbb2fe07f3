// Launches of the real program on one data folder: one of them serves it, whatever path, runtime
// or temporary folder the others come with; the others hand over to it, wait for it while it
// starts, or say in a window that it is in use, that it does not answer, or why the folder cannot
// be locked, and touch nothing in it.
#include "appstate/real_launches.h"
#include "support/unwritable_folder.h"

#include <sys/stat.h>

namespace vornalis::test {
namespace {

class OneOwnerPerFolderTest : public RealLaunchTest {
protected:
    void SetUp() override
    {
        RealLaunchTest::SetUp();
        otherRuntime = privateFolder(QStringLiteral("run"));
        link = home.filePath(QStringLiteral("data-link"));
        ASSERT_TRUE(QFile::link(folder, link));
    }

    // Two launches at the same moment, the second through the symbolic link with a runtime folder
    // of its own: one serves the folder, the other hands over to it. The one that serves.
    QProcess* oneOfTwoServes()
    {
        QProcess* first = launch(folder);
        QProcess* second = launch(link, {.runtime = otherRuntime});
        EXPECT_TRUE(waitFor([&] {
            return first->state() == QProcess::NotRunning || second->state() == QProcess::NotRunning;
        })) << "both still run: "
            << first->readAllStandardError().toStdString() << second->readAllStandardError().toStdString();
        waitMilliseconds(500);
        const bool firstServes = first->state() != QProcess::NotRunning;
        QProcess* owner = firstServes ? first : second;
        QProcess* handedOver = firstServes ? second : first;
        EXPECT_NE(owner->state(), QProcess::NotRunning) << "no launch serves the folder";
        EXPECT_EQ(handedOver->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(handedOver->exitCode(), 0) << handedOver->readAllStandardError().toStdString();
        return owner;
    }

    // Each launch (by language) shows its window, which says `expected` in its language and stays
    // until closed; meanwhile and after, the folder is as it was `before`.
    void windowsSayAndTouchNothing(const QMap<QString, QProcess*>& launches, const QMap<QString, QByteArray>& before,
                                   int timeoutMs, const std::function<QString(const QString& language)>& expected)
    {
        for (auto it = launches.begin(); it != launches.end(); ++it) {
            QByteArray said;
            EXPECT_TRUE(waitForSaying(it.value(), said, expected(it.key()), timeoutMs))
                << it.key().toStdString() << ": " << said.toStdString();
            EXPECT_NE(it.value()->state(), QProcess::NotRunning);
        }
        EXPECT_EQ(content(), before);
        for (QProcess* process : launches) {
            process->kill();
            process->waitForFinished(10000);
        }
        EXPECT_EQ(content(), before);
    }

    void writeVaultList()
    {
        QFile list(QDir(folder).filePath(QStringLiteral("v6-vaults.json")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(R"({"nextVaultIndex":2,"persoVaultList":[{"index":1,"name":"A"}],"proVaultList":[]})");
    }
    // The window's text as a launch prints it too.
    static inline const Said inUse{
        QStringLiteral("Vornalis already uses this data folder:\n%1\n\nUse the Vornalis window that is already open, "
                       "or quit it before starting Vornalis again."),
        QStringLiteral("Vornalis utilise déjà ce dossier de données\u00a0:\n%1\n\nUtilisez la fenêtre de Vornalis "
                       "déjà ouverte, ou quittez-la avant de relancer Vornalis.")};
    static inline const Said notAnswering{
        QStringLiteral("Vornalis is already running with this data folder, but it is not answering:\n%1\n\nWait a "
                       "moment, then start Vornalis again. If it still does not answer, end the Vornalis that is "
                       "running (for example from the system monitor), then start Vornalis again."),
        QStringLiteral("Vornalis est déjà ouvert avec ce dossier de données, mais ne répond pas\u00a0:\n%1\n\n"
                       "Patientez un instant, puis relancez Vornalis. S'il ne répond toujours pas, arrêtez le "
                       "Vornalis en cours (par exemple depuis le moniteur système), puis relancez Vornalis.")};

    QString otherRuntime;
    QString link;
};

TEST_F(OneOwnerPerFolderTest, OfLaunchesAtTheSameMomentOneServesAndTheOthersHandOverToIt)
{
    QProcess* owner = oneOfTwoServes();
    ASSERT_NE(owner->state(), QProcess::NotRunning);
    EXPECT_EQ(ownerPid(), QString::number(owner->processId()));

    // Once the owner has started, a later launch changes nothing in the folder either.
    ASSERT_TRUE(waitFor([&] { return serving(owner); }));
    const QMap<QString, QByteArray> before = content();
    QProcess* third = launch(link, {.runtime = otherRuntime});
    ASSERT_TRUE(ended(third));
    EXPECT_EQ(third->exitCode(), 0) << third->readAllStandardError().toStdString();
    EXPECT_EQ(content(), before);
    EXPECT_NE(owner->state(), QProcess::NotRunning);
}

TEST_F(OneOwnerPerFolderTest, LaunchesWithRuntimeAndTemporaryFoldersOf120CharactersHandOverToTheOwner)
{
    // Each path alone is longer than a socket address holds.
    const QString runtime = privateFolder(QStringLiteral("run-a-"), 120);
    const QString temporary = privateFolder(QStringLiteral("tmp-a-"), 120);
    const QString otherLongRuntime = privateFolder(QStringLiteral("run-b-"), 120);
    const QString otherTemporary = privateFolder(QStringLiteral("tmp-b-"), 120);
    ASSERT_GE(runtime.size(), 120);

    QProcess* owner = launch(folder, {.runtime = runtime, .temporary = temporary});
    ASSERT_TRUE(waitFor([&] { return serving(owner); })) << owner->readAllStandardError().toStdString();
    const QMap<QString, QByteArray> before = content();
    // Through the link with other long folders; without a runtime folder at all, with a long
    // temporary folder; with a link to hand over.
    QProcess* throughLink = launch(link, {.runtime = otherLongRuntime, .temporary = otherTemporary});
    QProcess* withoutRuntime = launch(folder, {.noRuntime = true, .temporary = otherTemporary});
    QProcess* withLink = launch(link,
                                {.runtime = otherLongRuntime,
                                 .temporary = otherTemporary,
                                 .links = {QStringLiteral("vornalis://device-protocol?code=1-2-3")}});
    for (QProcess* later : {throughLink, withoutRuntime, withLink}) {
        ASSERT_TRUE(ended(later));
        EXPECT_EQ(later->exitCode(), 0) << later->readAllStandardError().toStdString();
    }
    EXPECT_EQ(content(), before);
    EXPECT_NE(owner->state(), QProcess::NotRunning);
}

TEST_F(OneOwnerPerFolderTest, ALaunchThatCannotHandOverSaysTheFolderIsInUseAndTouchesNothing)
{
    writeVaultList();
    // Held by a process that takes no links: this one. It started a moment ago, so a launch waits
    // for it as for an owner that is starting, then says the folder is in use.
    const auto held = DataFolderLock::tryTake(folder);
    ASSERT_TRUE(held);
    const QMap<QString, QByteArray> before = content();

    QProcess* refused = launch(link, {.runtime = otherRuntime});
    QByteArray said;
    EXPECT_TRUE(waitForSaying(refused, said, inUse.in(QStringLiteral("en"), link), 60000)) << said.toStdString();
    // Its window stays until the user closes it; meanwhile and after, the folder is as it was.
    EXPECT_NE(refused->state(), QProcess::NotRunning);
    EXPECT_EQ(content(), before);
    refused->kill();
    refused->waitForFinished(10000);
    EXPECT_EQ(content(), before);
    EXPECT_TRUE(noDayLog()) << "not even a line of log";
}

// What stands in place of the lock file, and what the window says of it.
struct InTheWay {
    const char* name;
    std::function<bool(const QString& lockFile)> make; // false: cannot be made by this user
    QString whyEn, whyFr, whatEn, whatFr;
    QMap<QString, QString> variables;
};

TEST_F(OneOwnerPerFolderTest, ALaunchThatCannotLockTheFolderSaysWhyAndWritesNothing)
{
    writeVaultList();
    const QString lockFile = QDir(folder).filePath(DataFolderLock::kFileName);
    const QString moveEn = QStringLiteral(
        "Move it out of the data folder, then start Vornalis again: Vornalis will make its own lock file there.");
    const QString moveFr = QStringLiteral(
        "Déplacez-le hors du dossier de données, puis relancez Vornalis\u00a0: Vornalis y créera son propre "
        "fichier de verrou.");
    const QString noLocks =
        QCoreApplication::applicationDirPath() + QStringLiteral("/libvornalis_test_no_file_locks.so");
    const std::vector<InTheWay> cases{
        {"folder",
         [](const QString& lock) { return QDir().mkdir(lock); },
         QStringLiteral("A folder is in place of its lock file: %1"),
         QStringLiteral("Un dossier se trouve à la place de son fichier de verrou\u00a0: %1"),
         moveEn,
         moveFr,
         {}},
        {"link",
         [this](const QString& lock) {
             return QFile::link(QDir(folder).filePath(QStringLiteral("v6-vaults.json")), lock);
         },
         QStringLiteral("A symbolic link is in place of its lock file: %1"),
         QStringLiteral("Un lien symbolique se trouve à la place de son fichier de verrou\u00a0: %1"),
         moveEn,
         moveFr,
         {}},
        // Another name of the vault list: recording the owner in it would overwrite the list.
        {"hard link",
         [this](const QString& lock) {
             return ::link(QFile::encodeName(QDir(folder).filePath(QStringLiteral("v6-vaults.json"))).constData(),
                           QFile::encodeName(lock).constData())
                 == 0;
         },
         QStringLiteral("Its lock file is also another file (a hard link): %1"),
         QStringLiteral("Son fichier de verrou est aussi un autre fichier (un lien physique)\u00a0: %1"),
         moveEn,
         moveFr,
         {}},
        // Only root can give a file to another user.
        {"another user's file",
         [](const QString& lock) {
             QFile file(lock);
             return file.open(QIODevice::WriteOnly) && ::chown(QFile::encodeName(lock).constData(), 65534, 65534) == 0;
         },
         QStringLiteral("Its lock file belongs to another user: %1"),
         QStringLiteral("Son fichier de verrou appartient à un autre utilisateur\u00a0: %1"),
         moveEn,
         moveFr,
         {}},
        // Every lock fails in the launch, as on a network folder without its lock service (the
        // system's reason is said in the window's language).
        {"file system without locks",
         [noLocks](const QString&) { return QFile::exists(noLocks); },
         QStringLiteral("The file system of this folder cannot lock files (no locks available)."),
         QStringLiteral(
             "Le système de fichiers de ce dossier ne sait pas verrouiller les fichiers (aucun verrou disponible)."),
         QStringLiteral(
             "Keep the data folder on a local disk (the variable VORNALIS_DATA_DIR chooses another folder), then start "
             "Vornalis again."),
         QStringLiteral("Gardez le dossier de données sur un disque local (la variable VORNALIS_DATA_DIR en choisit un "
                        "autre), puis "
                        "relancez Vornalis."),
         {{QStringLiteral("LD_PRELOAD"), noLocks},
          {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0")}}},
    };
    for (const InTheWay& inTheWay : cases) {
        SCOPED_TRACE(inTheWay.name);
        const auto clear = [&] {
            if (QFileInfo(lockFile).isDir() && !QFileInfo(lockFile).isSymLink()) {
                QDir().rmdir(lockFile);
            } else {
                QFile::remove(lockFile);
            }
        };
        if (!inTheWay.make(lockFile)) {
            std::printf("skipped: %s cannot be made by this user\n", inTheWay.name);
            clear();
            continue;
        }
        const QMap<QString, QByteArray> before = content();
        QMap<QString, QProcess*> launches;
        for (const QString& language : kLanguages) {
            launches.insert(language, launch(folder, {.language = language, .variables = inTheWay.variables}));
        }
        windowsSayAndTouchNothing(launches, before, 30000, [&](const QString& language) {
            const bool french = language == QStringLiteral("fr");
            return (french ? QStringLiteral("Vornalis ne peut pas verrouiller son dossier de données\u00a0:\n%1")
                           : QStringLiteral("Vornalis cannot lock its data folder:\n%1"))
                       .arg(folder)
                + QStringLiteral("\n\n") + (french ? inTheWay.whyFr : inTheWay.whyEn).arg(lockFile)
                + QStringLiteral("\n\n") + (french ? inTheWay.whatFr : inTheWay.whatEn) + QStringLiteral("\n\n")
                + (french ? QStringLiteral(
                       "D'ici là, Vornalis n'ouvre pas ce dossier\u00a0: un autre Vornalis pourrait y écrire "
                       "en même temps et effacer vos modifications.")
                          : QStringLiteral(
                              "Until then, Vornalis does not open this folder: another Vornalis could write there "
                              "at the same time and erase your changes."));
        });
        EXPECT_TRUE(noDayLog()) << "not even a line of log";
        clear();
    }
}

TEST_F(OneOwnerPerFolderTest, ALaunchWhoseOwnerDoesNotAnswerSaysSoAndTouchesNothing)
{
    QProcess* owner = launch(folder);
    ASSERT_TRUE(waitFor([&] { return serving(owner); })) << owner->readAllStandardError().toStdString();
    ::kill(pid_t(owner->processId()), SIGSTOP);
    const QMap<QString, QByteArray> before = content();

    QMap<QString, QProcess*> launches;
    for (const QString& language : kLanguages) {
        launches.insert(language,
                        launch(link,
                               {.language = language,
                                .runtime = otherRuntime,
                                .links = {QStringLiteral("vornalis://device-protocol?code=1-2-3")}}));
    }
    // The owner may have started less than half a minute ago: a launch waits for it that long.
    windowsSayAndTouchNothing(launches, before, 90000,
                              [&](const QString& language) { return notAnswering.in(language, link); });

    // Woken up, the owner finds launches gone without their answer, and goes on.
    ::kill(pid_t(owner->processId()), SIGCONT);
    waitMilliseconds(1000);
    EXPECT_NE(owner->state(), QProcess::NotRunning) << owner->readAllStandardError().toStdString();
    QProcess* later = launch(folder);
    ASSERT_TRUE(ended(later));
    EXPECT_EQ(later->exitCode(), 0) << later->readAllStandardError().toStdString();
}

TEST_F(OneOwnerPerFolderTest, ALaunchWaitsForAnOwnerThatIsStillStartingAndHandsOverToIt)
{
    QProcess* owner = launch(folder);
    // Held up right after it took the folder, longer than an owner that runs takes to answer.
    ASSERT_TRUE(waitFor([&] { return ownerPid() == QString::number(owner->processId()); }, 30000));
    ::kill(pid_t(owner->processId()), SIGSTOP);
    QProcess* second =
        launch(link, {.runtime = otherRuntime, .links = {QStringLiteral("vornalis://device-protocol?code=1-2-3")}});
    waitMilliseconds(12000);
    EXPECT_NE(second->state(), QProcess::NotRunning) << second->readAllStandardError().toStdString();
    ::kill(pid_t(owner->processId()), SIGCONT);

    ASSERT_TRUE(ended(second));
    EXPECT_EQ(second->exitCode(), 0);
    const QString said = QString::fromUtf8(second->readAllStandardError());
    EXPECT_FALSE(said.contains(QStringLiteral("data folder"))) << said.toStdString();
    EXPECT_NE(owner->state(), QProcess::NotRunning);
}

TEST_F(OneOwnerPerFolderTest, AFolderThatCannotBeWrittenOpensToReadAndStaysOneLaunchsWhenItBecomesWritable)
{
    writeVaultList();
    QFile uuid(QDir(folder).filePath(QStringLiteral("v6-uuid")));
    ASSERT_TRUE(uuid.open(QIODevice::WriteOnly));
    uuid.write("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    uuid.close();
    std::optional<UnwritableFolder> unwritable(folder);
    if (!unwritable->holds()) {
        GTEST_SKIP() << "no way to make a folder read-only for this user here";
    }
    const QMap<QString, QByteArray> before = content();

    QProcess* owner = oneOfTwoServes();
    ASSERT_NE(owner->state(), QProcess::NotRunning);
    const QString ownerSaid = QString::fromUtf8(owner->readAllStandardError());
    EXPECT_FALSE(ownerSaid.contains(QStringLiteral("data folder"))) << ownerSaid.toStdString();
    EXPECT_EQ(content(), before);

    // Made writable while the owner runs: a later launch still hands over to it.
    unwritable.reset();
    QProcess* later = launch(link, {.runtime = otherRuntime});
    ASSERT_TRUE(ended(later));
    EXPECT_EQ(later->exitCode(), 0) << later->readAllStandardError().toStdString();
    EXPECT_NE(owner->state(), QProcess::NotRunning);
}

} // namespace
} // namespace vornalis::test
