// The partner connector stories' own rules: which links are partner links, the partner's
// redirection only over https, and an edit that changes nothing or holds a field it cannot edit.
#include "business_logic/stories/connectors/connector_stories.h"
#include "story_fixture.h"

#include <QUrlQuery>
#include <nlohmann/json.hpp>

using namespace vornalis;
using namespace vornalis::test;

namespace {

TEST(ConnectorLinks, APartnerLinkNeedsItsHostAndBothParameters)
{
    // The two refused links below each differ from this one in a single point: the first lacks
    // buttonId, the second has the host "other". A failure therefore shows which condition was
    // lost.
    EXPECT_TRUE(
        ConnectorStories::isConnectorProcotolLink(QUrl("vornalis://protocol?url=https://p.example&buttonId=b")));
    EXPECT_FALSE(ConnectorStories::isConnectorProcotolLink(QUrl("vornalis://protocol?url=https://p.example")));
    EXPECT_FALSE(ConnectorStories::isConnectorProcotolLink(QUrl("vornalis://other?url=https://p.example&buttonId=b")));
}

TEST(ConnectorLinks, TheTokenIsHandedOnlyToAnHttpsPage)
{
    // The user id holds a space and the token an "&" on purpose. Put into the query unencoded,
    // "t&k" would be read back as the value "t" followed by a separate parameter "k".
    const QUrl url = ConnectorStories::redirectionUrl(QStringLiteral("https://p.example/welcome?old=1"),
                                                      QStringLiteral("user 1"), QStringLiteral("t&k"));
    EXPECT_EQ(url.host(), "p.example");
    // FullyDecoded undoes the percent-encoding, so the values can be compared with what was passed
    // in.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("userId", QUrl::FullyDecoded), "user 1");
    EXPECT_EQ(QUrlQuery(url).queryItemValue("connectionToken", QUrl::FullyDecoded), "t&k");
    // The page's own query is replaced, not extended: "old=1" must be gone from the result.
    EXPECT_FALSE(QUrlQuery(url).hasQueryItem("old"));
    for (const char* refused : {"http://p.example/welcome", "file:///tmp/x", "javascript:alert(1)", "", "https://"}) {
        SCOPED_TRACE(refused);
        EXPECT_ANY_THROW(ConnectorStories::redirectionUrl(QString::fromLatin1(refused), "u", "t"));
    }
}

// The value has the shape of an email whatever `type` says, so a firstname field made here can be
// refused for its type and not for malformed content.
SharedFieldStructure field(RequestableField type, const char* address)
{
    SharedFieldStructure out;
    out.type = type;
    out.key = QStringLiteral("mail");
    out.value = JsonObject(Json{{"address", address}});
    return out;
}

TEST_F(StoryTest, AnEditWithoutChangeSendsNothingAndAFieldOfAnotherTypeFails)
{
    openVault(1, {});
    setCurrentVault(1, false);
    // The same account and the same outcome serve the three edits below, so the counters add up
    // from one call to the next.
    ConnectorAccountState account;
    account.id = QStringLiteral("1_1");
    account.name = QStringLiteral("Shop");
    account.url = QStringLiteral("https://127.0.0.1:9/partner");
    StoryOutcome outcome;
    int noChange = 0;
    int userErrors = 0;
    test::await(ConnectorStories::onEditConnectorAccount(
        account, QStringLiteral("Shop"), QString(), {field(RequestableField::email, "a@b.c")},
        {QStringLiteral("a@b.c")}, outcome.onError(), [&] { ++noChange; }, outcome.onSuccess(),
        [&](std::exception_ptr) { ++userErrors; }));
    EXPECT_EQ(noChange, 1);
    EXPECT_TRUE(ops->calls.isEmpty());
    EXPECT_EQ(indicator(), SyncState::success);

    // Just the name differs here, and no fields are passed. Both the rename and the single
    // synchronisation after it must run while the overlay is up.
    test::await(ConnectorStories::onEditConnectorAccount(
        account, QStringLiteral("Shop 2"), QString(), {}, {}, outcome.onError(), [&] { ++noChange; },
        outcome.onSuccess(), [&](std::exception_ptr) { ++userErrors; }));
    EXPECT_EQ(ops->callsUnderOverlay, (QStringList{"editConnectorAccountName(1_1,Shop 2)", "launchFullSynchro"}));
    EXPECT_EQ(outcome.successes, 1);

    // The name is unchanged again, so what fails is the field: an address cannot be taken from one
    // of type firstname. That is reported as an error of the story, not as "no change".
    test::await(ConnectorStories::onEditConnectorAccount(
        account, QStringLiteral("Shop"), QString(), {field(RequestableField::firstname, "x")}, {QStringLiteral("x")},
        outcome.onError(), [&] { ++noChange; }, outcome.onSuccess(), [&](std::exception_ptr) { ++userErrors; }));
    EXPECT_EQ(outcome.errors, 1);
    // Stops the test when nothing was reported, since first() needs a list that is not empty.
    ASSERT_EQ(reporter->messages().size(), 1);
    EXPECT_TRUE(reporter->messages().first().startsWith("Cannot extract email on field of type "));
    EXPECT_EQ(reporter->contexts(), QStringList{"ConnectorStories.onEditConnectorAccount"});
}

} // namespace
