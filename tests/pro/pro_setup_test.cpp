// Set-up links and server addresses for enrolling with an organisation server.
#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "pro_engine_fixture.h"

namespace vornalis::test {
namespace {

// Recognising a set-up link and extracting its address are checked apart, because an address can
// be extracted from a link that is not accepted as a set-up link.
TEST(ProSetupLinks, SetUpLinksAndTheAddressTheyCarry)
{
    // Built from the configured host, so the table stays right when that setting changes.
    const QString web = QStringLiteral("https://") + api::webAppHost();
    struct Case {
        QString link;
        bool isSetupLink;
        QString extracted;
    };
    // The app link is encoded once, the web link twice: "%253A" becomes "%3A" and then ":". The
    // bare host is no set-up link, yet its address is extracted. Without a usable url parameter
    // the text comes back as it was, apart from surrounding spaces.
    const Case cases[] = {
        {"vornalis://pro-setup?url=https%3A%2F%2Forg.example%2F2", true, "https://org.example/2"},
        {web + "/pro-setup?url=https%253A%252F%252Forg.example", true, "https://org.example"},
        {"https://" + api::bareWebHost() + "/pro-setup?url=https%3A%2F%2Forg.example", false, "https://org.example"},
        {"vornalis://pro-setup", false, "vornalis://pro-setup"},
        {web + "/a/pro-setup?url=x", false, web + "/a/pro-setup?url=x"},
        {"  https://org.example  ", false, "https://org.example"},
    };
    for (const Case& c : cases) {
        // The link is added to the message because the loop would otherwise not show which row
        // failed.
        EXPECT_EQ(ProSetupStory::isProSetupLink(QUrl(c.link)), c.isSetupLink) << c.link.toStdString();
        EXPECT_EQ(ProSetupStory::extractServerUrlFromSetupUrl(c.link), c.extracted) << c.link.toStdString();
    }
    // An address without a bank number gets "/1", with or without a trailing slash; a number
    // already there, such as "/2", is kept.
    EXPECT_EQ(ProSetupStory::serverUriWithDefaultBankId(QStringLiteral("https://org.example")),
              ProSetupStory::serverUriWithDefaultBankId(QStringLiteral("https://org.example/1")));
    EXPECT_EQ(ProSetupStory::serverUriWithDefaultBankId(QStringLiteral("https://org.example/")).path(),
              QStringLiteral("/1"));
    EXPECT_NE(ProSetupStory::serverUriWithDefaultBankId(QStringLiteral("https://org.example/2")),
              ProSetupStory::serverUriWithDefaultBankId(QStringLiteral("https://org.example")));
}

class ProSetupTest : public ProEngineTest {
protected:
    struct Outcome {
        QString what;
        QString url;
    };
    // Runs the story on a typed address or link and turns the callback that fired into a short
    // text. `what` stays empty if none did, and `url` is filled only on success.
    Outcome createWith(const QString& typed)
    {
        Outcome out;
        CreateProVaultCallbacks callbacks;
        callbacks.onServerNotFound = [&](std::exception_ptr) { out.what = QStringLiteral("server not found"); };
        callbacks.onError = [&] { out.what = QStringLiteral("error"); };
        callbacks.onHostLookupFailed = [&] { out.what = QStringLiteral("host lookup"); };
        callbacks.onNotRegistered = [&] { out.what = QStringLiteral("not registered"); };
        callbacks.onNoPreconfiguration = [&] { out.what = QStringLiteral("no preconfiguration"); };
        callbacks.onInsecureAddress = [&](std::exception_ptr) { out.what = QStringLiteral("insecure"); };
        callbacks.onSuccess = [&](ProVaultConfig config, QString url) {
            // The name comes from the configuration received, so the text shows which server
            // answered in the end.
            out.what = QStringLiteral("success ") + config.bankName;
            out.url = url;
        };
        await(storyCreateProVaultWithUrl([](QString name) { return name; }, typed, callbacks));
        // Whatever the outcome, the overlay does not stay over the screen (it swallows every key).
        EXPECT_FALSE(appState->loaderShown()) << "overlay left after " << out.what.toStdString();
        return out;
    }
};

TEST_F(ProSetupTest, OnlyHttpsOrLoopbackOrganisationAddressesAreUsed)
{
    server.setBankConfig(QStringLiteral("Org"), std::nullopt, false);
    // The fake server's own address is accepted although it is not a public https one, which
    // covers the loopback exception.
    EXPECT_EQ(createWith(server.baseUrl()).what, QStringLiteral("success Org"));
    EXPECT_EQ(createWith(QStringLiteral("http://org.example")).what, QStringLiteral("insecure"));
    // Encoded as "http%3A%2F%2Forg.example", so that the address travels whole inside the
    // parameter. The rule must hold for an address taken from a link as well as for a typed one.
    const QString link = QStringLiteral("vornalis://pro-setup?url=")
        + QString::fromLatin1(QUrl::toPercentEncoding("http://org.example"));
    EXPECT_EQ(createWith(link).what, QStringLiteral("insecure"));
    // A server that says it moved to a plain-http address is not followed.
    server.setBankConfig(QStringLiteral("Org"), QStringLiteral("http://moved.example"), false);
    EXPECT_EQ(createWith(server.baseUrl()).what, QStringLiteral("insecure"));

    server.clearCalls();
    // Enrolment checks the address by itself, without relying on the set-up story having run
    // before it.
    EXPECT_THROW(enrol(QStringLiteral("alice@org.example"), QStringLiteral("http://org.example")),
                 InsecureServerAddressException);
    EXPECT_TRUE(vaultList->rawVaultList().proVaultList.isEmpty());
    // A refusal has to come before any key pair is written, or files would remain for a vault that
    // does not exist.
    EXPECT_TRUE(filesOn(deviceA).filter(QStringLiteral("KeyPair")).isEmpty());
}

TEST_F(ProSetupTest, TheServerAndTheMakersRegistryAreAskedInTurn)
{
    server.setBankConfig(QStringLiteral("Org"), std::nullopt, false);
    // The server moved: it is followed before the registry is asked.
    FakeOrgServer moved;
    moved.setBankConfig(QStringLiteral("Moved org"), std::nullopt, false);
    // Only the new address is registered here. If the registry were asked about the old one, the
    // result would not be the moved organisation.
    personalServer->registerProServer(moved.baseUrl());
    server.setBankConfig(QStringLiteral("Org"), moved.baseUrl(), false);
    const Outcome followed = createWith(server.baseUrl());
    EXPECT_EQ(followed.what, QStringLiteral("success Moved org"));
    // The address handed on is the new one, so enrolment goes to the server that answered and not
    // to the one typed.
    EXPECT_EQ(followed.url, moved.baseUrl());

    FakeOrgServer unknown;
    // This server answers but was never registered, which is a different outcome from the 404
    // below, where no organisation server is found at the address.
    EXPECT_EQ(createWith(unknown.baseUrl()).what, QStringLiteral("not registered"));
    unknown.injectOnce(QStringLiteral("bank-config"), 404, QByteArray());
    EXPECT_EQ(createWith(unknown.baseUrl()).what, QStringLiteral("server not found"));
    // The ".invalid" domain is reserved and never resolves, so the lookup fails whatever the
    // network.
    EXPECT_EQ(createWith(QStringLiteral("https://no-such-host.invalid")).what, QStringLiteral("host lookup"));
}

TEST_F(ProSetupTest, RefusedAddressesAndSystemsLeaveNothingBehind)
{
    server.setAnyEmailAllowed(false);
    EXPECT_THROW(enrol(QStringLiteral("stranger@elsewhere.example")), UnauthorizedEmailAddressException);
    // Lifted again so that the second refusal can only come from the operating system.
    server.setAnyEmailAllowed(true);
    server.setAllowedOsFamilies({QStringLiteral("macos")});
    EXPECT_THROW(enrol(QStringLiteral("alice@org.example")), UnauthorizedOSException);
    // Checked once for both refusals: neither may leave a listed vault or a key pair file.
    EXPECT_TRUE(vaultList->rawVaultList().proVaultList.isEmpty());
    EXPECT_TRUE(filesOn(deviceA).filter(QStringLiteral("KeyPair")).isEmpty());
}

} // namespace
} // namespace vornalis::test
