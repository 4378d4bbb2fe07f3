// The small app-wide values the vault screen reads besides its lists: the login suggestions, the
// trusted-contacts tab's warning badge and the member count of a shared element.
#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "business_logic/external_models/connector_email_fields.h"
#include "business_logic/stories/shared_vault/shared_folder_stories.h"
#include "support/partner_fields.h"
#include "views_state_fixture.h"

namespace vornalis::test {

namespace {

// The address list stays empty and the name is built from the id, so a suggestion that shows up in
// a test can come from nothing but `login`.
VornalisEvent accountWithLogin(const QString& id, const QString& login)
{
    return InternetAccountCreationEvent{.elId = id,
                                        .name = QStringLiteral("Site ") + id,
                                        .urls = {},
                                        .login = login,
                                        .pwd = QStringLiteral("pw"),
                                        .parentID = kRootFolderId,
                                        .date = DateTime::fromParts(2024, 3, 1, 10, 0)};
}

// Leaves the connector's own url and login empty, so an address it contributes has to come out of
// `accountData`, which is moved into the event.
VornalisEvent connectorSharing(const QString& id, JsonObjectList accountData)
{
    return ConnectorAccountCreationEvent{.elId = id,
                                         .name = QStringLiteral("Partner"),
                                         .url = {},
                                         .login = {},
                                         .pwd = QStringLiteral("pw"),
                                         .parentID = kRootFolderId,
                                         .date = DateTime::fromParts(2024, 3, 1, 10, 0),
                                         .accountData = std::move(accountData)};
}

// Builds the email value, then takes its raw JSON so that partnerField can nest it under "value"
// beside the type "email".
JsonObject partnerEmail(const char* address)
{
    return partnerField("email", generateEmailValue(QString::fromLatin1(address)).json());
}

} // namespace

TEST_F(ViewsStateTest, LoginSuggestionsAreTheAddressesOfTheLoginsThenThoseSharedWithPartners)
{
    openVault(1,
              {accountWithLogin("1_1", "bob@example.org"), accountWithLogin("1_2", "not an address"),
               accountWithLogin("1_3", ""), accountWithLogin("1_4", "ann@example.org"),
               accountWithLogin("1_5", "bob@example.org"),
               connectorSharing("1_6", {partnerEmail("carl@example.org"), partnerEmail("ann@example.org")})});
    // Opening a vault does not make it the current one, so its logins must not show yet.
    EXPECT_TRUE(loginSuggestionsState().value().isEmpty()) << "no current vault";

    setCurrentVault(1, false);
    EXPECT_EQ(loginSuggestionsState().value(), (QStringList{"bob@example.org", "ann@example.org", "carl@example.org"}));

    // A partner field this version does not know keeps the logins.
    openVault(2,
              {accountWithLogin("2_1", "dan@example.org"), connectorSharing("2_2", {partnerField("shoeSize", "42")})});
    // The shoeSize field contributes no address, but it must not make the whole list fail: the
    // login from 2_1 has to survive it.
    setCurrentVault(2, false);
    EXPECT_EQ(loginSuggestionsState().value(), QStringList{"dan@example.org"});
}

TEST_F(ViewsStateTest, TheContactsBadgeWarnsWhileNoContactHoldsTheUsersBackups)
{
    // Contacts and backups are tied together by contactRelationshipID alone, so the shared name
    // and key do not matter, even with two contacts.
    const auto contact = [](const char* id) {
        return TrustedContactAdditionEvent{.contactRelationshipID = QString::fromLatin1(id),
                                           .name = QStringLiteral("Anne"),
                                           .secretKey = QStringLiteral("key")};
    };
    const auto dataBackup = [](const char* id) {
        return MyDataBackup{.contactRelationshipID = QString::fromLatin1(id)};
    };
    // `events` is the vault's history in order, which matters for the last case: the cancellation
    // has to follow the backup it takes back.
    struct Case {
        const char* what;
        std::vector<VornalisEvent> events;
        bool warns;
    };
    const auto passwordBackup = [](const char* id) {
        return MyPasswordBackup{.contactRelationshipID = QString::fromLatin1(id)};
    };
    // These vaults have a master password of their own, so its backup counts too.
    const std::vector<Case> cases = {
        {"no contact", {}, true},
        {"a contact without any backup", {contact("c1")}, true},
        {"the data backup only", {contact("c1"), dataBackup("c1")}, true},
        {"both backups, held by two contacts",
         {contact("c1"), contact("c2"), dataBackup("c1"), passwordBackup("c2")},
         false},
        {"the data backup given back",
         {contact("c1"), dataBackup("c1"), passwordBackup("c1"),
          MyDataBackupCancellation{.contactRelationshipID = "c1"}},
         true},
    };
    // The index is raised before use, so the five cases open vaults 11 to 15. A separate vault for
    // each case keeps one case's contacts and backups from counting in the next.
    std::int64_t index = 10;
    for (const Case& c : cases) {
        auto vault = openVault(++index, c.events);
        // The expected values hold only for a vault with a password of its own. Without one, "the
        // data backup only" could not be expected to warn for a missing password backup, so the
        // test stops here instead of comparing.
        ASSERT_TRUE(vault->hasPassword());
        setCurrentVault(index, false);
        EXPECT_EQ(warningBadgeState().value(), c.warns) << c.what;
    }
    // The second argument marks the current vault as an organisation's. No vault 99 was opened in
    // this test, so the answer has to be false without any contacts to look at.
    setCurrentVault(99, true);
    EXPECT_FALSE(warningBadgeState().value()) << "never for an organisation vault";
}

TEST_F(ViewsStateTest, ASharedElementsMemberCountIsUnknownOutsideAnOpenVaultsRecords)
{
    // The vault is open and current but holds just a plain account, so the shared vault 1_5 named
    // by the first part of the identifier is not found. The answer must be "unknown", not zero
    // members.
    auto vault = openVault(1, {accountWithLogin("1_1", "bob@example.org")});
    setCurrentVault(1, false);
    EXPECT_EQ(useSharedVaultRecipientCount(QStringLiteral("1_5/2_1_3")), std::nullopt) << "no such shared vault";
    // Locking takes the records away while the vault stays current, and the count must then still
    // answer nullopt instead of throwing.
    vault->lock();
    EXPECT_EQ(useSharedVaultRecipientCount(QStringLiteral("1_5/2_1_3")), std::nullopt) << "locked";
}

} // namespace vornalis::test
