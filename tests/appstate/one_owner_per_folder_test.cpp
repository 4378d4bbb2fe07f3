// Launches of the real program on one data folder: one of them serves it, whatever path or runtime
// folder the others come with; the others hand over to it, or say that the folder is in use, and
// touch nothing in it.
#include "business_logic/platform_and_web_services/files/data_folder_lock.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace vornalis::test {
namespace {

class OneOwnerPerFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QFile::exists(program())) << program().toStdString();
        folder = home.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(folder));
        otherRuntime = home.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkdir(otherRuntime));
        QFile::setPermissions(otherRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        link = home.filePath(QStringLiteral("data-link"));
        ASSERT_TRUE(QFile::link(folder, link));
    }
    void TearDown() override
    {
        for (const auto& process : launched) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    static QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/vornalis"); }

    // The program on `dataDir`, in English, offscreen, with `runtime` as its runtime folder when given.
    QProcess* launch(const QString& dataDir, const QString& runtime = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORNALIS_DATA_DIR"), dataDir);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("en_GB.UTF-8"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        if (!runtime.isEmpty()) {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        }
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(program(), {});
        EXPECT_TRUE(process->waitForStarted(10000));
        launched.push_back(std::move(process));
        return launched.back().get();
    }

    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMs) {
                return false;
            }
            waitMilliseconds(20);
        }
        return true;
    }

    // Every file of the folder with its bytes (the owner's day log aside).
    QMap<QString, QByteArray> content() const
    {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (!name.startsWith(QStringLiteral("v6-local-"))) {
                QFile file(QDir(folder).filePath(name));
                files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
            }
        }
        return files;
    }
    QString ownerPid() const
    {
        QFile file(QDir(folder).filePath(DataFolderLock::kFileName));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readLine()).trimmed() : QString();
    }

    QTemporaryDir home;
    QString folder;
    QString otherRuntime;
    QString link;
    std::vector<std::unique_ptr<QProcess>> launched;
};

TEST_F(OneOwnerPerFolderTest, OfLaunchesAtTheSameMomentOneServesAndTheOthersHandOverToIt)
{
    // The second comes through a symbolic link, with a runtime folder of its own.
    QProcess* first = launch(folder);
    QProcess* second = launch(link, otherRuntime);
    ASSERT_TRUE(waitFor([&] { return first->state() == QProcess::NotRunning || second->state() == QProcess::NotRunning; }))
        << "both still run: " << first->readAllStandardError().toStdString() << second->readAllStandardError().toStdString();
    waitMilliseconds(500);
    const bool firstServes = first->state() != QProcess::NotRunning;
    QProcess* owner = firstServes ? first : second;
    QProcess* handedOver = firstServes ? second : first;
    ASSERT_NE(owner->state(), QProcess::NotRunning) << "no launch serves the folder";
    EXPECT_EQ(handedOver->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(handedOver->exitCode(), 0) << handedOver->readAllStandardError().toStdString();
    EXPECT_EQ(ownerPid(), QString::number(owner->processId()));

    // Once the owner has started, a later launch changes nothing in the folder either.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(QDir(folder).filePath(QStringLiteral("v6-uuid"))); }));
    waitMilliseconds(300);
    const QMap<QString, QByteArray> before = content();
    QProcess* third = launch(link, otherRuntime);
    ASSERT_TRUE(waitFor([&] { return third->state() == QProcess::NotRunning; }));
    EXPECT_EQ(third->exitCode(), 0) << third->readAllStandardError().toStdString();
    EXPECT_EQ(content(), before);
    EXPECT_NE(owner->state(), QProcess::NotRunning);
}

TEST_F(OneOwnerPerFolderTest, ALaunchThatCannotHandOverSaysTheFolderIsInUseAndTouchesNothing)
{
    QFile list(QDir(folder).filePath(QStringLiteral("v6-vaults.json")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(R"({"nextVaultIndex":2,"persoVaultList":[{"index":1,"name":"A"}],"proVaultList":[]})");
    list.close();
    // Held by a process that takes no links: this one.
    const auto held = DataFolderLock::tryTake(folder);
    ASSERT_TRUE(held);
    const QMap<QString, QByteArray> before = content();

    QProcess* refused = launch(link, otherRuntime);
    QByteArray said;
    EXPECT_TRUE(waitFor([&] {
        said += refused->readAllStandardError();
        return said.contains("Vornalis already uses this data folder:");
    })) << said.toStdString();
    // Its window stays until the user closes it; meanwhile and after, the folder is as it was.
    EXPECT_NE(refused->state(), QProcess::NotRunning);
    EXPECT_EQ(content(), before);
    refused->kill();
    refused->waitForFinished(10000);
    EXPECT_EQ(content(), before);
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("v6-local-*")}).isEmpty()) << "not even a line of log";
}

} // namespace
} // namespace vornalis::test
