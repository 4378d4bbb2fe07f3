// The organisation vault content: its JSON form written back over what was read, the repair of
// repeated identifiers, and how each event kind changes it (with the identifier remapping of a
// replay).
#include "business_logic/external_models/raw_pro_vault_content.h"
#include "model/model_test_util.h"

#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

const char* kKeyPair = R"({"public":"cHVi","private":"cHJpdg=="})";

QString contentText(const QString& lists, const QString& tail = QString())
{
    return QStringLiteral(R"({"sharingKeyPair":%1,"lastElementIndex":10,"devicePasswordBackupPublicKeyList":[],)"
                          R"("creditCardList":[],"ibanList":[],"folderList":[],"secureCodeList":[],)"
                          R"("internetAccountList":[%2],"connectorAccountList":[],"passwordHistory":[]%3})")
        .arg(QLatin1String(kKeyPair), lists, tail);
}

QString account(const QString& id, const QString& password, const QString& urls = QStringLiteral(R"("https://a.com")"))
{
    return QStringLiteral(
               R"({"id":"%1","parentID":"0_0","name":"n","urls":[%2],"login":"l","password":"%3","note":null,"totpV2":null})")
        .arg(id, urls, password);
}

RawProVaultContent read(const QString& text) { return RawProVaultContent::fromJson(json::parse(text)); }

QStringList ids(const QList<InternetAccountDTO>& accounts)
{
    QStringList out;
    for (const auto& a : accounts) {
        out.append(a.id);
    }
    return out;
}

VornalisEvent createAccount(const QString& id, const QString& parent,
                            const DateTime& date = DateTime::fromMillisecondsSinceEpoch(0, false))
{
    return InternetAccountCreationEvent{.elId = id,
                                        .name = QStringLiteral("acc"),
                                        .urls = {},
                                        .login = QStringLiteral("me"),
                                        .pwd = QStringLiteral("pw"),
                                        .parentID = parent,
                                        .date = date};
}

TEST(ProContent, EmptyContentCountsFromZeroAndWritesTheElevenKeysInOrder)
{
    RawProVaultContent content = RawProVaultContent::empty(
        QStringLiteral("dev"), QStringLiteral("pk"), Base64KeyPair{QStringLiteral("pub"), QStringLiteral("priv")});
    EXPECT_EQ(content.nextElementID(), QStringLiteral("1"));
    EXPECT_EQ(content.nextElementID(), QStringLiteral("2"));
    EXPECT_EQ(content.lastElementIndex, 2);
    EXPECT_EQ(
        dumped(content.toJson()),
        QStringLiteral(
            R"({"sharingKeyPair":{"public":"pub","private":"priv"},"lastElementIndex":2,)"
            R"("devicePasswordBackupPublicKeyList":[{"deviceId":"dev","publicKey":"pk"}],)"
            R"("creditCardList":[],"ibanList":[],"folderList":[],"secureCodeList":[],)"
            R"("internetAccountList":[],"connectorAccountList":[],"passwordHistory":[],"sharedVaultParentMap":{}})"));
}

TEST(ProContent, WritingBackKeepsWhatANewerVersionWrote)
{
    // An unknown top-level key between "ibanList" and "folderList", an unknown key inside an account
    // and inside the totp object, and no "sharedVaultParentMap".
    const QString text =
        QStringLiteral(
            R"({"sharingKeyPair":%1,"lastElementIndex":3.9,"devicePasswordBackupPublicKeyList":[{"deviceId":"d","publicKey":"p","addedBy":"x"}],)"
            R"("creditCardList":[],"ibanList":[],"future":{"a":[1,2]},"folderList":[],"secureCodeList":[],)"
            R"("internetAccountList":[{"favourite":true,"id":"1","parentID":"0_0","name":"n","urls":[],"login":"l","password":"p","note":"old","totpV2":null,"tags":["t"]}],)"
            R"("connectorAccountList":[],"passwordHistory":[]})")
            .arg(QLatin1String(kKeyPair));
    RawProVaultContent content = read(text);
    EXPECT_EQ(content.lastElementIndex, 3);
    EXPECT_FALSE(content.sharedVaultParentMap.has_value());

    content.applyEvent(
        InternetAccountNoteEditionEvent{.elId = QStringLiteral("1"), .note = std::nullopt, .date = DateTime::now()});
    content.applyEvent(createAccount(QStringLiteral("4"), kRootFolderId));
    EXPECT_EQ(
        dumped(content.toJson()),
        QStringLiteral(
            R"({"sharingKeyPair":{"public":"cHVi","private":"cHJpdg=="},"lastElementIndex":3,"devicePasswordBackupPublicKeyList":[{"deviceId":"d","publicKey":"p","addedBy":"x"}],)"
            R"("creditCardList":[],"ibanList":[],"future":{"a":[1,2]},"folderList":[],"secureCodeList":[],)"
            R"("internetAccountList":[{"favourite":true,"id":"1","parentID":"0_0","name":"n","urls":[],"login":"l","password":"p","note":null,"totpV2":null,"tags":["t"]},)"
            R"({"id":"4","parentID":"0_0","name":"acc","urls":[],"login":"me","password":"pw","note":null,"totpV2":null}],)"
            R"("connectorAccountList":[],"passwordHistory":[{"elementID":"4","password":"pw","date":"1970-01-01T00:00:00.000"}],"sharedVaultParentMap":null})"));
}

TEST(ProContent, MalformedContentFailsTheRead)
{
    const QString noConnectors =
        contentText(QString()).replace(QStringLiteral(R"("connectorAccountList":[],)"), QString());
    const QString badMap = contentText(QString(), QStringLiteral(R"(,"sharedVaultParentMap":{"7":12})"));
    const QString accountNotObject = contentText(QStringLiteral("3"));
    const QString missingPassword =
        contentText(QStringLiteral(R"({"id":"1","parentID":"0_0","name":"n","urls":[],"login":"l"})"));
    for (const QString& text : {noConnectors, badMap, accountNotObject, missingPassword}) {
        EXPECT_ANY_THROW(read(text)) << text.toStdString();
    }
    EXPECT_EQ(
        read(contentText(QString(), QStringLiteral(R"(,"sharedVaultParentMap":{"7":"12"})"))).sharedVaultParentMap,
        (std::map<QString, QString>{{QStringLiteral("7"), QStringLiteral("12")}}));
}

TEST(ProContent, RepeatedIdentifiersAreRepairedOnRead)
{
    struct Case {
        const char* what;
        QString accounts;
        QStringList expectedIds;
    };
    const Case cases[] = {
        {"same account, URLs in another order: dropped",
         account("1", "p", R"("https://a.com","https://b.com")") + ","
             + account("1", "p", R"("https://b.com","https://a.com")"),
         {"1"}},
        {"another password: kept under the next counter value",
         account("1", "p") + "," + account("1", "q"),
         {"1", "11"}},
        {"three with one id, the later two different: one fresh id each",
         account("1", "p") + "," + account("1", "q") + "," + account("1", "r"),
         {"1", "11", "12"}},
        {"same URL count differs: different",
         account("1", "p", R"("https://a.com","https://a.com")") + "," + account("1", "p"),
         {"1", "11"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(read(contentText(c.accounts)).internetAccountList), c.expectedIds) << c.what;
    }

    // Codes are repaired before accounts.
    const QString code = QStringLiteral(R"({"id":"5","parentID":"0_0","name":"c","code":"%1","note":null})");
    const QString both = contentText(account("1", "p") + "," + account("1", "q"))
                             .replace(QStringLiteral(R"("secureCodeList":[])"),
                                      QStringLiteral(R"("secureCodeList":[%1,%2])").arg(code.arg(1), code.arg(2)));
    const RawProVaultContent repaired = read(both);
    EXPECT_EQ(repaired.secureCodeList.at(1).id, QStringLiteral("11"));
    EXPECT_EQ(repaired.internetAccountList.at(1).id, QStringLiteral("12"));
    EXPECT_EQ(repaired.lastElementIndex, 12);
}

TEST(ProContent, ReplayedCreationsFollowTheirNewIdentifiers)
{
    const IdRemapping remap{{QStringLiteral("5"), QStringLiteral("10")}, {QStringLiteral("6"), QStringLiteral("11")}};
    const VornalisEvent events[] = {
        FolderCreationEvent{.elId = QStringLiteral("5"), .name = QStringLiteral("F"), .parentID = kRootFolderId},
        createAccount(QStringLiteral("6"), QStringLiteral("5")),
        InternetAccountNameEditionEvent{
            .elId = QStringLiteral("6"), .name = QStringLiteral("renamed"), .date = DateTime::now()},
        SharedVaultMoveToFolder{.sharedVaultId = QStringLiteral("7"), .elId = QStringLiteral("5")},
    };
    for (const IdRemapping& mapping : {remap, IdRemapping{}}) {
        RawProVaultContent content = read(contentText(QString()));
        for (const VornalisEvent& event : events) {
            content.applyEvent(event, mapping);
        }
        const QString folder = mapping.isEmpty() ? QStringLiteral("5") : QStringLiteral("10");
        const QString accountId = mapping.isEmpty() ? QStringLiteral("6") : QStringLiteral("11");
        ASSERT_EQ(content.folderList.size(), 1);
        EXPECT_EQ(content.folderList[0].id, folder);
        ASSERT_EQ(content.internetAccountList.size(), 1);
        EXPECT_EQ(content.internetAccountList[0].id, accountId);
        EXPECT_EQ(content.internetAccountList[0].parentID, folder);
        EXPECT_EQ(content.internetAccountList[0].name, QStringLiteral("renamed"));
        EXPECT_EQ(content.passwordHistory.at(0).elementID, accountId);
        // The shared vault is placed in the folder under the folder's new identifier.
        EXPECT_EQ(content.sharedVaultParentMap->at(QStringLiteral("7")), folder);
    }
}

TEST(ProContent, ApplyingAnEventAgainChangesNothing)
{
    RawProVaultContent content = read(contentText(account("1", "p") + "," + account("2", "x")));
    const DateTime monday = DateTime::parse(QStringLiteral("2024-01-01T10:00:00.000"));
    const DateTime tuesday = DateTime::parse(QStringLiteral("2024-01-02T10:00:00.000"));
    const auto passwordEdit = [](const char* id, const DateTime& date) {
        return VornalisEvent(InternetAccountPasswordEditionEvent{
            .elId = QString::fromLatin1(id), .pwd = QStringLiteral("new"), .date = date});
    };
    content.applyEvent(passwordEdit("1", monday));
    content.applyEvent(passwordEdit("1", monday));
    EXPECT_EQ(content.passwordHistory.size(), 1);
    content.applyEvent(passwordEdit("1", tuesday));
    EXPECT_EQ(content.passwordHistory.size(), 2);
    // No account 9: its history entry is appended all the same.
    content.applyEvent(passwordEdit("9", monday));
    EXPECT_EQ(content.passwordHistory.size(), 3);
    EXPECT_EQ(content.internetAccountList[0].password, QStringLiteral("new"));

    // A creation whose identifier is taken is skipped, whatever its fields.
    content.applyEvent(createAccount(QStringLiteral("2"), kRootFolderId));
    EXPECT_EQ(content.internetAccountList.size(), 2);
    EXPECT_EQ(content.internetAccountList[1].password, QStringLiteral("x"));
    EXPECT_EQ(content.passwordHistory.size(), 3);

    // A deletion takes the account's history with it, and only its own.
    content.applyEvent(InternetAccountDeletionEvent{.elId = QStringLiteral("1")});
    EXPECT_EQ(ids(content.internetAccountList), QStringList{QStringLiteral("2")});
    ASSERT_EQ(content.passwordHistory.size(), 1);
    EXPECT_EQ(content.passwordHistory[0].elementID, QStringLiteral("9"));

    // A folder deletion leaves what named it as parent.
    content.applyEvent(
        FolderCreationEvent{.elId = QStringLiteral("12"), .name = QStringLiteral("F"), .parentID = kRootFolderId});
    content.applyEvent(
        InternetAccountMoveEvent{.elId = QStringLiteral("2"), .parentID = QStringLiteral("12"), .date = monday});
    content.applyEvent(FolderDeletionEvent{.elId = QStringLiteral("12")});
    EXPECT_TRUE(content.folderList.isEmpty());
    EXPECT_EQ(content.internetAccountList[0].parentID, QStringLiteral("12"));
}

TEST(ProContent, KindsAnOrganisationVaultDoesNotHoldAreRefused)
{
    struct Case {
        VornalisEvent event;
        const char* message;
    };
    const Case cases[] = {
        {DeviceAdditionEvent{}, "Cannot add a device on a pro vault"},
        {DeviceRemovalEvent{}, "Cannot remove a device on a pro vault"},
        {MasterPasswordUpdate{}, "Cannot update master password on a pro vault"},
        {PasswordBackupKeyGenerationEvent{}, "Cannot generate password backup key on a pro vault"},
        {TrustedContactAdditionEvent{}, "No trusted contact on a pro vault"},
        {ContactPasswordBackupCancellation{}, "No trusted contact on a pro vault"},
        {SharedVaultCreationEvent{}, "No shared vault event on a pro vault"},
        {SharedVaultDropEvent{}, "No shared vault event on a pro vault"},
        {GiveSharedVaultOwnershipEvent{}, "No PERSO shared vault event on a PRO shared vault"},
    };
    RawProVaultContent content = read(contentText(account("1", "p")));
    const QByteArray before = content.toUtf8();
    for (const Case& c : cases) {
        try {
            content.applyEvent(c.event);
            ADD_FAILURE() << c.message;
        } catch (const UnsupportedVaultEventError& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
    content.applyEvent(VornalisEvent::fromJsonSafe(parsed(R"({"T":"fromTheFuture"})")));
    content.applyEvent(SharedVaultUniqueElementSet{});
    EXPECT_EQ(content.toUtf8(), before);
}

} // namespace
} // namespace vornalis::test
