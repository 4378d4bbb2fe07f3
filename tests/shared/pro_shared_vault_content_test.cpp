// The content of an organisation shared vault: reading (with the history completed for contents
// written without it), the event rules that differ from the organisation vault's, and the
// summary that goes to the server.
#include "business_logic/external_models/raw_pro_shared_vault_content.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vornalis::test {

namespace {

// Builds the smallest content the tests read: only accounts and history vary, the other lists are
// empty. It leaves out isOneElementVault, so reading has to cope with that key missing, and adds a
// key the model does not know, to show that it survives a rewrite.
Json sharedContentJson(Json accounts, Json history)
{
    // The fraction is deliberate: the counter arrives as a JSON number that need not be whole, and
    // the first test expects 4.7 to be read as 4.
    return Json{{"lastElementID", 4.7},
                {"folderList", Json::array()},
                {"internetAccountList", std::move(accounts)},
                {"connectorAccountList", Json::array()},
                {"secureCodeList", Json::array()},
                {"passwordHistory", std::move(history)},
                {"future", "kept"}};
}

Json account(const char* id, const char* password, Json urls = Json::array({"https://a.example"}))
{
    return Json{{"id", id},
                {"parentID", "0_0"},
                {"name", std::string("Account ") + id},
                {"urls", std::move(urls)},
                {"login", "me"},
                {"password", password},
                {"note", nullptr},
                {"totpV2", nullptr}};
}

} // namespace

// An account counts as covered only when the history holds its current password. Account 1 has
// just "old" on record, so it still gains an entry for "p1", and account 2 gains one for "p2": one
// entry given plus two added makes three.
TEST(ProSharedVaultContent, ReadingCompletesTheHistoryWithEachAccountsCurrentPassword)
{
    const Json olderOf1 = Json{{"elementID", "1"}, {"password", "old"}, {"date", "2024-01-01T00:00:00.000Z"}};
    RawProSharedVaultContent content = RawProSharedVaultContent::fromJson(
        sharedContentJson(Json::array({account("1", "p1"), account("2", "p2")}), Json::array({olderOf1})));
    EXPECT_EQ(content.lastElementID, 4);
    ASSERT_EQ(content.passwordHistory.size(), 3);
    // Added entries go in front of those already there, the later account first: p2, p1, then old.
    // They carry a fixed date, not the time of reading, so reading the same content twice gives
    // equal histories.
    EXPECT_EQ(content.passwordHistory[0].password, QStringLiteral("p2"));
    EXPECT_EQ(content.passwordHistory[1].password, QStringLiteral("p1"));
    EXPECT_EQ(content.passwordHistory[0].date, DateTime::fromParts(2023, 7, 12));
    EXPECT_EQ(content.passwordHistory[2].password, QStringLiteral("old"));

    // Already complete: nothing added. Written back: the history, unknown keys kept, no flag as null.
    RawProSharedVaultContent again = RawProSharedVaultContent::fromJson(content.toJson());
    EXPECT_EQ(again.passwordHistory, content.passwordHistory);
    const Json written = again.toJson();
    EXPECT_EQ(written.at("future"), "kept");
    // at() throws on a missing key, so this checks that the unset flag is written as an explicit
    // null and not left out.
    EXPECT_TRUE(written.at("isOneElementVault").is_null());
    EXPECT_EQ(written.at("passwordHistory").size(), 3u);
}

TEST(ProSharedVaultContent, EventsNameElementsBareOrWithTheirSharedVaultAndRefuseWhatItCannotHold)
{
    // The single account's id is 4, so both "4" and "sv12/4" must reach it.
    RawProSharedVaultContent content =
        RawProSharedVaultContent::fromJson(sharedContentJson(Json::array({account("4", "p")}), Json::array()));
    content.applyEvent(InternetAccountNameEditionEvent{.elId = QStringLiteral("4"), .name = QStringLiteral("Bare")});
    EXPECT_EQ(content.internetAccountList[0].name, QStringLiteral("Bare"));
    content.applyEvent(
        InternetAccountNameEditionEvent{.elId = QStringLiteral("sv12/4"), .name = QStringLiteral("Prefixed")});
    EXPECT_EQ(content.internetAccountList[0].name, QStringLiteral("Prefixed"));

    // A password change applied twice (a pass that failed after applying it) is one history entry.
    const VornalisEvent edit = InternetAccountPasswordEditionEvent{
        .elId = QStringLiteral("sv12/4"), .pwd = QStringLiteral("new"), .date = DateTime::fromParts(2026, 1, 2)};
    // Counted after reading, which already added an entry for the current password "p". The count
    // is therefore 1 here and must be 2 after both calls, not 3.
    const qsizetype before = content.passwordHistory.size();
    content.applyEvent(edit);
    content.applyEvent(edit);
    EXPECT_EQ(content.passwordHistory.size(), before + 1);

    // The events are default-constructed, with no ids or values, so the refusal has to come from
    // the kind of event alone.
    const struct {
        VornalisEvent event;
        const char* message;
    } refused[] = {
        {CreditCardCreationEvent{}, "No credit card on a shared vault"},
        {IbanDeletionEvent{}, "No iban on a shared vault"},
        {SharedVaultMoveToFolder{}, "Cannot move a shared vault inside a shared vault"},
        {DeviceAdditionEvent{}, "Cannot add a device on a shared vault"},
        {MasterPasswordUpdate{}, "Cannot update master password on a shared vault"},
        {MyDataBackup{}, "No trusted contact on a shared vault"},
        {SharedVaultDropEvent{}, "No shared vault event on a shared vault"},
        {GiveSharedVaultOwnershipEvent{}, "No PERSO shared vault event on a PRO shared vault"},
    };
    for (const auto& c : refused) {
        try {
            content.applyEvent(c.event);
            // ADD_FAILURE records the failure without throwing, so the loop goes on to the
            // remaining events. An exception of another type is not caught below and ends the
            // test.
            ADD_FAILURE() << c.message;
        } catch (const UnsupportedVaultEventError& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
}

TEST(ProSharedVaultContent, TheServerSummaryHoldsNoSecretAndListsPartnerAccountsFirst)
{
    RawProSharedVaultContent content = RawProSharedVaultContent::empty(std::nullopt);
    content.internetAccountList.append(InternetAccountDTO{
        QStringLiteral("2"),
        kRootFolderId,
        QStringLiteral("Mail"),
        {QStringLiteral("https://mail.example/inbox?u=1"), QStringLiteral("http://user:pw@old.example:8080/x")},
        QStringLiteral("me"),
        QStringLiteral("secret-pw"),
        QStringLiteral("a note"),
        std::nullopt});
    // Appended after the internet account, yet expected first in the summary, and with a null
    // login.
    content.connectorAccountList.append(ConnectorAccountDTO{QStringLiteral("1"),
                                                            kRootFolderId,
                                                            QStringLiteral("Bank"),
                                                            QStringLiteral("https://bank.example/login?next=/"),
                                                            QStringLiteral("id"),
                                                            QStringLiteral("bank-pw"),
                                                            std::nullopt,
                                                            {}});
    content.secureCodeList.append(SecureCodeDTO{QStringLiteral("3"), kRootFolderId, QStringLiteral("Door"),
                                                QStringLiteral("4321"), std::nullopt});
    const Json details = content.getContentDetailsForServerView().toMap();
    const Json expected = Json::parse(R"({"accounts":[
        {"id":"1","urls":["https://bank.example"],"name":"Bank","login":null},
        {"id":"2","urls":["https://mail.example","http://old.example"],"name":"Mail","login":"me"}],
        "codes":[{"id":"3","name":"Door"}]})");
    // The comparison is exact, so a field newly added to the summary fails here until it is
    // listed.
    EXPECT_EQ(details, expected);
    // Searching the whole text finds a secret under whichever key it might appear, and still runs
    // when the comparison above fails.
    const std::string dumped = details.dump();
    for (const char* secret : {"secret-pw", "bank-pw", "4321", "a note"}) {
        EXPECT_EQ(dumped.find(secret), std::string::npos) << secret;
    }
}

} // namespace vornalis::test
