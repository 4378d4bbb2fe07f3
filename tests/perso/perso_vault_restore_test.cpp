// A vault lost on every device is rebuilt on a new device from the server's log, with the sync
// credentials that a trusted contact's data backup hands back.
#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "perso/perso_engine_fixture.h"

#include <nlohmann/json.hpp>

using namespace vornalis;
using vornalis::test::newAccount;
using vornalis::test::PersoEngineTest;

namespace {

const QString kRestorePassword = QStringLiteral("correct horse battery");

// The reply of "get-all-perso-vault-events" holding the given encrypted events.
QByteArray allEventsReply(const QMap<int, QString>& events)
{
    nlohmann::json list = nlohmann::json::array();
    for (auto it = events.begin(); it != events.end(); ++it) {
        list.push_back({{"eventIndex", it.key()},
                        {"encryptedData", it.value().toStdString()},
                        {"createdAt", "2024-01-01T00:00:00.000Z"}});
    }
    const std::string text = nlohmann::json{{"allEvents", list}}.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

struct LostVault {
    QString syncID, syncAuthCode, syncKey;
    QByteArray passwordBackupKey;
};

class PersoRestoreTest : public PersoEngineTest {
protected:
    // Device A makes a vault with one account and pushes it; then the test moves to device B.
    LostVault loseAVaultOnDeviceA()
    {
        auto vault = createVault(1);
        vault->addEvent(newAccount(QStringLiteral("1_0"), QStringLiteral("Mail")));
        sync(vault);
        lost = vault;
        const PersoVaultMetadata& metadata = vault->content()->metadata;
        QByteArray backupKey;
        for (const auto& [index, event] : vault->content()->eventList) {
            if (const auto* generation = event.as<PasswordBackupKeyGenerationEvent>()) {
                backupKey = QByteArray::fromBase64(generation->passwordBackupKey.toLatin1());
            }
        }
        onDevice(deviceB);
        return LostVault{*metadata.syncID, metadata.syncAuthCode, metadata.syncKey, backupKey};
    }

    std::shared_ptr<PersoVaultOrchestrator> restore(std::int64_t index, const LostVault& from)
    {
        return test::await(PersoVaultOrchestrator::restorePersoVault(
            PersoVaultPublicDescription{index, QStringLiteral("Restored")}, from.syncKey, from.syncAuthCode,
            DataBackupToRestore{from.syncID, QStringLiteral("[]")}, kRestorePassword));
    }

    std::shared_ptr<PersoVaultOrchestrator> lost;
};

TEST_F(PersoRestoreTest, RebuildsTheVaultAsANewDeviceAndPushesItsArrival)
{
    const LostVault lostVault = loseAVaultOnDeviceA();
    // Device B had another vault under the index the restored one takes.
    auto previous = createVault(3, QStringLiteral("Old"));
    previous->addEvent(newAccount(QStringLiteral("1_0"), QStringLiteral("Old account")));
    sync(previous);
    // The server also holds an event that the sync key does not open: it is left out, unreported.
    QMap<int, QString> served = server->vaultEvents(lostVault.syncID);
    served.insert(
        50,
        VornalisCryptographyV2::encryptWithSecretKey(QStringLiteral(R"({"T":"deleteFolder","elId":"1_9"})"),
                                                     VornalisCryptographyV2::generateSecretKeyForEncryption()));
    server->injectOnce(QStringLiteral("get-all-perso-vault-events"), 200, allEventsReply(served));
    reporter->reports.clear();

    auto restored = restore(3, lostVault);

    ASSERT_TRUE(restored->isUnlocked());
    EXPECT_TRUE(reporter->reports.empty()) << reporter->contexts().join(QStringLiteral(", ")).toStdString();
    const RawPersoVaultContent* content = restored->content();
    EXPECT_EQ(content->metadata,
              (PersoVaultMetadata{2, lostVault.syncID, lostVault.syncAuthCode, lostVault.syncKey, -1}));
    EXPECT_FALSE(content->eventList.contains(50));
    ASSERT_EQ(restored->unlockedState()->internetAccounts.size(), 1);
    EXPECT_EQ(restored->unlockedState()->internetAccounts[0].name, QStringLiteral("Mail"));
    EXPECT_EQ(restored->unlockedState()->devices.size(), 2);
    // The full synchronisation that ends the restoration has pushed this device's arrival.
    EXPECT_TRUE(content->eventQueue.isEmpty());
    EXPECT_EQ(server->vaultEvents(lostVault.syncID).size(), 4);

    // The file is under the given password, with line 2 the password under the vault's backup key.
    EXPECT_TRUE(test::await(perso_storage::hasPassword(3)));
    const std::optional<QString> fileText = test::await(perso_storage::readVaultFile(3));
    ASSERT_TRUE(fileText.has_value());
    const DecryptionResult backup = VornalisCryptographyV2::decryptWithSecretKey(
        PersoDataFileContent::fromString(*fileText).encryptedMasterPasswordBackup, lostVault.passwordBackupKey);
    ASSERT_TRUE(backup.authenticationSuccess);
    EXPECT_EQ(*backup.value, kRestorePassword);
    auto reopened = PersoVaultOrchestrator::create(PersoVaultPublicDescription{3, QStringLiteral("Restored")});
    test::await(reopened->authWithPassword(kRestorePassword));
    ASSERT_TRUE(reopened->isUnlocked());
    EXPECT_EQ(reopened->content()->eventList, content->eventList);

    // Device A sees the new device with its next synchronisation.
    onDevice(deviceA);
    sync(lost);
    EXPECT_EQ(lost->unlockedState()->devices.size(), 2);
}

TEST_F(PersoRestoreTest, ARestorationThatCannotBeBuiltLeavesNoVaultFile)
{
    const LostVault lostVault = loseAVaultOnDeviceA();
    const QByteArray key = QByteArray::fromBase64(lostVault.syncKey.toLatin1());
    const QString addDevice =
        QString::fromUtf8(json::dump(VornalisEvent(DeviceAdditionEvent{.deviceIndex = 1,
                                                                       .name = QStringLiteral("pc"),
                                                                       .appVersion = QStringLiteral("1.0.0"),
                                                                       .date = DateTime::now()})
                                         .toJson()));
    const struct {
        const char* what;
        std::optional<QByteArray> reply; // nothing: the server is asked with a wrong code
    } cases[] = {
        {"no password-backup key among the events",
         allEventsReply({{0, VornalisCryptographyV2::encryptWithSecretKey(addDevice, key)}})},
        {"an event that decrypts to something other than a JSON object",
         allEventsReply({{0, VornalisCryptographyV2::encryptWithSecretKey(QStringLiteral("[1,2]"), key)}})},
        {"the server refuses the credentials", std::nullopt},
    };
    std::int64_t index = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LostVault from = lostVault;
        if (c.reply) {
            server->injectOnce(QStringLiteral("get-all-perso-vault-events"), 200, *c.reply);
        } else {
            from.syncAuthCode = QStringLiteral("not-the-code");
        }
        EXPECT_ANY_THROW(restore(index, from));
        EXPECT_FALSE(perso_storage::hasFilesOfVault(index));
        ++index;
    }
}

} // namespace
