// The vault file as an unlock meets it: a damaged content on a vault without a password of its own,
// a damaged master-password backup (line 2), a file large enough to be read on several threads,
// and two writes of it at once.
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/json.h"
#include "perso/perso_unlock_fixture.h"

#include <QFile>
#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

class VaultFileTest : public PersoUnlockTest {
protected:
    void TearDown() override
    {
        file_io::setBeforeReplaceHookForTests({});
        PersoUnlockTest::TearDown();
    }
    static QByteArray fileBytes()
    {
        QFile file(VornalisFiles::getFile(PersoVaultPersistor::fileName(1)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    static void writeFileBytes(const QByteArray& bytes)
    {
        file_io::writeAtomically(VornalisFiles::getFile(PersoVaultPersistor::fileName(1)), bytes);
    }
    static PersoDataFileContent fileLines()
    {
        return PersoDataFileContent::fromString(*await(perso_storage::readVaultFile(1)));
    }
    // The newest password-backup key of the vault's log (Base64).
    static QByteArray newestBackupKey(const PersoVaultOrchestrator& vault)
    {
        QString key;
        for (const VornalisEvent& event : vault.allVaultEvents()) {
            if (const auto* generated = event.as<PasswordBackupKeyGenerationEvent>()) {
                key = generated->passwordBackupKey;
            }
        }
        return QByteArray::fromBase64(key.toLatin1());
    }
    // One character of the text changed for another of the same alphabet.
    static QString withOneCharacterChanged(QString text, qsizetype at)
    {
        text[at] = text[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        return text;
    }
};

// The built-in password does not open the file of a vault whose settings say it has no other: the
// user is told that the data may be damaged, may still type a password, and the file is left as it
// is. A vault known to have a password shows the dialog without that word.
TEST_F(VaultFileTest, ABuiltInPasswordThatFailsSaysTheDataMayBeDamagedAndStillAsks)
{
    struct Case {
        const char* name;
        std::function<void(PersoVaultOrchestrator&)> prepare;
        QStringList typed;
        bool damageNoticed;
        int unlocked;
    };
    const std::vector<Case> cases = {
        {"one byte of the content changed",
         [](PersoVaultOrchestrator&) {
             const PersoDataFileContent lines = fileLines();
             const qsizetype middle = lines.encryptedVaultContent.size() - 40;
             writeFileBytes(PersoDataFileContent{withOneCharacterChanged(lines.encryptedVaultContent, middle),
                                                 lines.encryptedMasterPasswordBackup}
                                .toString()
                                .toUtf8());
         },
         {defaultMasterPassword()},
         true,
         0},
        {"the settings lost the password's mark",
         [](PersoVaultOrchestrator& vault) {
             encryptFileWith(vault, QStringLiteral("correct horse"));
             await(perso_storage::setHasPassword(1, false));
         },
         {QStringLiteral("correct horse")},
         true,
         1},
        {"a vault with a password of its own",
         [](PersoVaultOrchestrator& vault) { encryptFileWith(vault, QStringLiteral("correct horse")); },
         {QStringLiteral("correct horse")},
         false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vault = createVault(1);
        c.prepare(*vault);
        vault->lock();
        vaultList->registerPersoVault(vault);
        reporter->reports.clear();
        const QByteArray before = fileBytes();

        std::exception_ptr notice;
        SelectVaultForUnlockCallbacks callbacks;
        int dialogs = 0;
        int unlocked = 0;
        callbacks.askMasterPassword = [&](MasterPasswordDialogRequest request) -> QCoro::Task<std::optional<QString>> {
            ++dialogs;
            notice = request.notice;
            std::optional<QString> accepted;
            for (const QString& password : c.typed) {
                auto check = request.onCheckPassword(password);
                const CheckPasswordResult result = co_await std::move(check);
                if (std::holds_alternative<CheckPasswordSuccess>(result)) {
                    accepted = password;
                }
            }
            co_return accepted;
        };
        callbacks.onUnlocked = [&] { ++unlocked; };
        await(storyOnSelectVaultForUnlock(PersoVaultPublicDescription{1, QStringLiteral("Perso")},
                                          QStringLiteral("Cancel"), QStringLiteral("Unlock vault"), callbacks));
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(unlocked, c.unlocked);
        EXPECT_EQ(isA<CorruptedVaultDataException>(notice), c.damageNoticed);
        EXPECT_EQ(reporter->reported(QStringLiteral("perso_vault.authWithoutPassword")), c.damageNoticed);
        if (!c.unlocked) {
            EXPECT_EQ(fileBytes(), before) << "the file stays as it is";
        }
    }
}

// A damaged line 2 is rebuilt from the password the vault opened with, and the next write carries
// the rebuilt one; a sound one is kept as it is and nothing is reported.
TEST_F(VaultFileTest, ADamagedPasswordBackupIsRebuiltNeverWrittenBackDamaged)
{
    auto vault = createVault(1);
    const QByteArray key = newestBackupKey(*vault);
    const QString soundBackup = fileLines().encryptedMasterPasswordBackup;
    ASSERT_FALSE(soundBackup.isEmpty());
    ASSERT_EQ(VornalisCryptographyV2::decryptWithSecretKey(soundBackup, key).value, defaultMasterPassword());

    vault->lock();
    await(vault->authWithoutPassword());
    EXPECT_FALSE(reporter->reported(QStringLiteral("PersoVaultOrchestrator.checkPasswordBackup")));

    for (const QString& damaged :
         {withOneCharacterChanged(soundBackup, soundBackup.size() - 10), QStringLiteral("##")}) {
        SCOPED_TRACE(damaged.toStdString());
        reporter->reports.clear();
        vault->lock();
        const PersoDataFileContent lines = fileLines();
        writeFileBytes(PersoDataFileContent{lines.encryptedVaultContent, damaged}.toString().toUtf8());
        await(vault->authWithoutPassword());
        EXPECT_TRUE(reporter->reported(QStringLiteral("PersoVaultOrchestrator.checkPasswordBackup")));
        EXPECT_EQ(fileLines().encryptedMasterPasswordBackup, damaged) << "an unlock writes nothing";

        await(vault->createSecureCode(
            {.name = QStringLiteral("Door"), .code = QStringLiteral("1"), .parentID = kRootFolderId}));
        const QString written = fileLines().encryptedMasterPasswordBackup;
        EXPECT_EQ(VornalisCryptographyV2::decryptWithSecretKey(written, key).value, defaultMasterPassword());
    }
}

// A content of 256 KiB or more is read on several threads: what it gives (content, reports and
// the folded state) is what the plain reading of the same text gives, a repeated index and an
// unreadable member included.
TEST_F(VaultFileTest, ALargeVaultReadOnSeveralThreadsOpensAsTheSingleThreadedReadingDoes)
{
    auto vault = createVault(1);
    RawPersoVaultContent content = *vault->content();
    for (std::int64_t i = 0; i < 7000; ++i) {
        const QString id = QStringLiteral("1_%1").arg(i);
        VornalisEvent event = i % 10 == 0 ? VornalisEvent(FolderCreationEvent{
                                  .elId = id, .name = QStringLiteral("F%1").arg(i), .parentID = kRootFolderId})
            : i % 3 == 0                  ? VornalisEvent(SecureCodeCreationEvent{.elId = id,
                                                                                  .name = QStringLiteral("Code %1").arg(i),
                                                                                  .code = QString::number(i),
                                                                                  .parentID = kRootFolderId,
                                                                                  .note = std::nullopt})
                                          : newAccount(id, QStringLiteral("Account %1 é").arg(i));
        content.eventList[i + 10] = std::move(event);
    }
    content.eventList[9000] =
        SecureCodeNameEditionEvent{.elId = QStringLiteral("1_3"), .name = QStringLiteral("renamed")};
    QString text = content.toJsonString();
    // An unreadable member, and a member "07" that the later member "7" replaces.
    const auto renaming = [](const char* name) {
        return json::dumpString(
            VornalisEvent(SecureCodeNameEditionEvent{.elId = QStringLiteral("1_3"), .name = QString::fromLatin1(name)})
                .toJson());
    };
    text.replace(QStringLiteral("{\"eventList\":{"),
                 QStringLiteral("{\"eventList\":{\"x\":{\"T\":\"createFolder\"},\"07\":%1,\"7\":%2,")
                     .arg(renaming("early"), renaming("late")));
    const QByteArray utf8 = text.toUtf8();
    // Over 1 MiB, its box is also opened in slices on several threads.
    ASSERT_GE(utf8.size(), 1024 * 1024);

    reporter->reports.clear();
    const RawPersoVaultContent single = RawPersoVaultContent::fromJson(json::parse(utf8));
    const std::size_t singleReports = reporter->reports.size();
    PersoVaultFolder folder;
    const auto singleState = folder.fold(single, {});

    const QString line1 = await(VornalisCryptographyV2::encryptWithPassword(text, defaultMasterPassword(), false));
    writeFileBytes(PersoDataFileContent{line1, fileLines().encryptedMasterPasswordBackup}.toString().toUtf8());
    vault->lock();
    reporter->reports.clear();
    await(vault->authWithoutPassword());
    ASSERT_TRUE(vault->isUnlocked());
    EXPECT_EQ(reporter->reports.size(), singleReports);
    EXPECT_EQ(vault->content()->toJsonString(), single.toJsonString());
    const auto state = vault->unlockedState();
    EXPECT_EQ(state->internetAccounts, singleState->internetAccounts);
    EXPECT_EQ(state->secureCodes, singleState->secureCodes);
    EXPECT_EQ(state->folders, singleState->folders);
    ASSERT_EQ(vault->content()->eventList.count(7), 1u);
    EXPECT_EQ(vault->content()->eventList.at(7).as<SecureCodeNameEditionEvent>()->name, QStringLiteral("late"));
}

// Two writes of one vault at once (a synchronisation's and the one made at Quit): whatever the
// timing of their key derivations, the file ends with the newest content.
TEST_F(VaultFileTest, TwoWritesAtOnceLeaveTheNewestContentInTheFile)
{
    auto vault = createVault(1);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        vault->addEvent(newAccount(QStringLiteral("9_%1").arg(2 * round), QStringLiteral("older")));
        auto first = vault->writeQueuedChanges();
        vault->addEvent(newAccount(QStringLiteral("9_%1").arg(2 * round + 1), QStringLiteral("newer")));
        auto second = vault->writeQueuedChanges();
        await(std::move(second));
        await(std::move(first));
        const std::size_t events = vault->allVaultEvents().size();
        vault->lock();
        await(vault->authWithoutPassword());
        EXPECT_EQ(vault->allVaultEvents().size(), events);
    }
}

} // namespace
} // namespace vornalis::test
