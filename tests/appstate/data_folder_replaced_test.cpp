// The data folder moved under a running Vornalis, as a user does when restoring a backup or
// renaming things: the real program writes only into the folder it took, a later launch takes the
// folder now at the path, and of the two only one writes any folder; every write that was answered
// as done is in the folder at the path. Writes are made through a paired browser, each process on
// ports of its own; the process whose folder was replaced stops serving browsers.
#include "appstate/engine_fixture.h"
#include "appstate/real_launches.h"

#include "browser/node_extension.h"
#include "browser/test_extension.h"
#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"

#include <QProcess>

#include <map>
#include <string>

namespace vornalis::test {
namespace {

const QString kBrowser = QStringLiteral("replaced-folder-browser");

class DataFolderReplacedTest : public AppStateWithVaultsTest, protected RealLaunches {
protected:
    void SetUp() override
    {
        AppStateWithVaultsTest::SetUp();
        setUpLaunches();
        // The vault a browser is paired with, made here as the program makes it; the launches
        // reach no server.
        qputenv("VORNALIS_DATA_DIR", folder.toUtf8());
        SimpleStorage::resetCacheForTests();
        auto vault = openVault(1);
        vault->lock();
        key = QByteArray(64, '\0');
        for (int i = 0; i < key.size(); ++i) {
            key[i] = char(i * 7 + 3);
        }
        await(AuthorizedSocketClientsPersistor::addClient(AuthorizedSocketClient{
            kBrowser, QString::fromLatin1(key.toBase64()), QStringLiteral("Browser"), DateTime::now(), 1}));
        await(SimpleStorage::set(QString::fromLatin1(api::kPersonalServerBaseUrlKey), Json("http://127.0.0.1:1")));
    }
    void TearDown() override
    {
        tearDownLaunches();
        AppStateWithVaultsTest::TearDown();
    }

    // Ports of its own for each launch of this test process, below the browsers' range.
    static int firstPort(int launch)
    {
        return 20000 + int(QCoreApplication::applicationPid() % 1400) * 20 + launch * 5;
    }
    QProcess* launchOnPorts(int launchNumber)
    {
        const int first = firstPort(launchNumber);
        return launch(folder,
                      {.variables = {{QStringLiteral("VORNALIS_BROWSER_PORTS"),
                                      QStringLiteral("%1-%2").arg(first).arg(first + 4)}}});
    }
    // The paired browser, connected to the launch numbered `launchNumber`.
    std::unique_ptr<TestExtension> browserOf(int launchNumber)
    {
        for (int port = firstPort(launchNumber); port < firstPort(launchNumber) + 5; ++port) {
            auto extension = std::make_unique<TestExtension>(kBrowser, port);
            if (extension->connected) {
                extension->key = key;
                servedOn[launchNumber] = port;
                return extension;
            }
        }
        return nullptr;
    }
    // The decrypted answer to `request`, waiting as long as an unlock may take.
    static Json ask(TestExtension& extension, const Json& request)
    {
        extension.post(request);
        for (;;) {
            const QString text = extension.client.next(60000);
            if (text.isEmpty()) {
                return Json();
            }
            const Json frame = json::parse(text);
            if (frame.contains("encryptedResponse")) {
                return extension.decrypt(json::toQString(frame["encryptedResponse"]));
            }
            if (!frame.contains("encryptedMessage")) {
                return frame;
            }
        }
    }
    // What an extension in a process of its own (node, with the npm package "ws") meets on `port`:
    // "connected" once greeted, else what went wrong.
    static std::string extensionMeets(int port)
    {
        std::string outcome = "nothing said";
        NodeExtension peer([&outcome](const Json& outcomes) { outcome = outcomes.at(0).get<std::string>(); });
        if (!peer.start(QStringLiteral("extension_connects.js"), {QString::number(port), QStringLiteral("1")})) {
            return "node did not start";
        }
        peer.waitUntilEnded(30000);
        return outcome;
    }
    static void unlock(TestExtension& extension) { ask(extension, Json{{"request", "unlockVault"}, {"vaultId", 1}}); }
    // Whether the launch answered the creation of an account for `host` as done.
    static bool created(TestExtension& extension, const std::string& host)
    {
        const Json answer = ask(extension,
                                Json{{"request", "createAccountInVault"},
                                     {"vaultId", 1},
                                     {"url", "https://" + host + "/"},
                                     {"login", "me"},
                                     {"password", "pw-" + host}});
        return json::dumpString(answer) == QStringLiteral(R"({"success":true})");
    }
    // The accounts of vault 1 in `dir`, read as a later start would, in order of name.
    std::string accountsIn(const QString& dir)
    {
        qputenv("VORNALIS_DATA_DIR", dir.toUtf8());
        SimpleStorage::resetCacheForTests();
        auto reader = PersoVaultOrchestrator::create(PersoVaultPublicDescription{1, QStringLiteral("V")});
        await(reader->authWithoutPassword());
        QStringList names;
        for (const InternetAccountState& account : reader->unlockedState()->internetAccounts) {
            names.append(account.name);
        }
        names.sort();
        return names.join(QStringLiteral(", ")).toStdString();
    }
    // The first launch, serving, with the account "before.example" written through `browser`.
    QProcess* ownerWithAnAccount(std::unique_ptr<TestExtension>& browser)
    {
        QProcess* owner = launchOnPorts(0);
        EXPECT_TRUE(waitFor([&] { return serving(owner); }, 60000)) << owner->readAllStandardError().toStdString();
        browser = browserOf(0);
        if (browser) {
            unlock(*browser);
            EXPECT_TRUE(created(*browser, "before.example"));
        }
        return owner;
    }
    void endAll()
    {
        for (const auto& process : launched) {
            process->kill();
            process->waitForFinished(10000);
        }
    }

    QByteArray key;
    // The port each launch served the browser on, by launch number.
    std::map<int, int> servedOn;
};

TEST_F(DataFolderReplacedTest, AFolderReplacedByACopyIsWrittenByTheLaterLaunchAloneAndLosesNothingAcknowledged)
{
    std::unique_ptr<TestExtension> throughFirst;
    QProcess* first = ownerWithAnAccount(throughFirst);
    ASSERT_NE(throughFirst, nullptr);

    // A backup put back in its place while the first runs: a copy made now, then swapped in.
    const QString old = folder + QStringLiteral(".old");
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), folder, folder + QStringLiteral(".copy")}),
              0);
    ASSERT_TRUE(QFile::rename(folder, old));
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral(".copy"), folder));
    const QMap<QString, QByteArray> heldBefore = content(old);
    EXPECT_FALSE(created(*throughFirst, "refused-1.example"))
        << "answered as done in a folder that is not the one at the path";
    // Nor does the first serve browsers any more: they are to find the launch that takes the folder.
    ASSERT_EQ(NodeExtension::missing().toStdString(), "");
    EXPECT_TRUE(throughFirst->client.waitClosed());
    EXPECT_NE(extensionMeets(servedOn.at(0)), "connected");

    // A later launch takes the folder at the path, and does not hand over to the first.
    QProcess* second = launchOnPorts(1);
    ASSERT_TRUE(waitFor([&] { return serving(second); }, 60000)) << second->readAllStandardError().toStdString();
    EXPECT_NE(second->state(), QProcess::NotRunning);
    auto throughSecond = browserOf(1);
    ASSERT_NE(throughSecond, nullptr);
    EXPECT_EQ(extensionMeets(servedOn.at(1)), "connected");
    unlock(*throughSecond);
    for (const std::string host : {"after-1.example", "after-2.example", "after-3.example"}) {
        EXPECT_TRUE(created(*throughSecond, host)) << host;
        EXPECT_FALSE(created(*throughFirst, "refused-" + host)) << host;
    }
    EXPECT_NE(first->state(), QProcess::NotRunning);
    endAll();

    EXPECT_EQ(accountsIn(folder), "after-1.example, after-2.example, after-3.example, before.example");
    // The first wrote nothing more in the folder it holds either.
    const QMap<QString, QByteArray> heldAfter = content(old);
    EXPECT_TRUE(heldAfter.value(QStringLiteral("v6-vault1.DATA.txt"))
                == heldBefore.value(QStringLiteral("v6-vault1.DATA.txt")));
    EXPECT_EQ(accountsIn(old), "before.example");
}

TEST_F(DataFolderReplacedTest, AFolderRenamedAwayIsNeitherMadeAgainNorWrittenByItsFormerOwner)
{
    std::unique_ptr<TestExtension> throughFirst;
    QProcess* first = ownerWithAnAccount(throughFirst);
    ASSERT_NE(throughFirst, nullptr);

    const QString away = folder + QStringLiteral(".away");
    ASSERT_TRUE(QFile::rename(folder, away));
    const QMap<QString, QByteArray> heldBefore = content(away);
    EXPECT_FALSE(created(*throughFirst, "refused-1.example"));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the former owner made the folder again";

    // A later launch makes a fresh folder and owns it; the former owner writes nothing there.
    QProcess* second = launchOnPorts(1);
    ASSERT_TRUE(waitFor([&] { return serving(second); }, 60000)) << second->readAllStandardError().toStdString();
    EXPECT_FALSE(created(*throughFirst, "refused-2.example"));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("v6-vault1.DATA.txt"))));
    EXPECT_NE(first->state(), QProcess::NotRunning);
    endAll();
    EXPECT_TRUE(content(away).value(QStringLiteral("v6-vault1.DATA.txt"))
                == heldBefore.value(QStringLiteral("v6-vault1.DATA.txt")));
    EXPECT_EQ(accountsIn(away), "before.example");
}

} // namespace
} // namespace vornalis::test
