// The small shared services: version comparison, opening web addresses, bringing the window to
// the front, the administrator's pre-configuration, partner e-mail fields and the popular websites.
#include "business_logic/external_models/connector_email_fields.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/external_models/perso_websites.h"
#include "business_logic/platform_and_web_services/desktop/url_opening.h"
#include "business_logic/platform_and_web_services/desktop/window_focus.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/platform_and_web_services/settings/gpo_configuration.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/version_compare.h"
#include "business_logic/stories/maker_pages/maker_pages_stories.h"
#include "support/coro_test.h"
#include "support/partner_fields.h"
#include "support/recording_reporter.h"
#include "vornalis_core/platform_interface/desktop_services.h"
#include "vornalis_core/platform_interface/platform_error.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vornalis::test {
namespace {

// ---- versions ----------------------------------------------------------------------------------

TEST(VersionTest, ComparisonsByWeightedParts)
{
    // Two flags are kept because a pair can also be equal: then both are false, which one flag
    // could not tell from b being the lower version.
    struct Case {
        const char* a;
        const char* b;
        bool lower; // a < b
        bool higher; // b < a
    };
    // The rows pin the weights. 7.9.0 is below 7.10.0, so parts compare as numbers, not text.
    // Absent parts count as zero, and a fourth part does not count. 1.100.0 equals 2.0.0, so a
    // major is worth a hundred minors, while 7.0.999 stays below 7.1.0, so a minor outweighs 999
    // patches.
    const Case cases[] = {
        {"7.9.0", "7.10.0", true, false},   {"8", "8.0.0", false, false},        {"7.1", "7.1.0", false, false},
        {"7.1.0.5", "7.1.0", false, false}, {"1.100.0", "2.0.0", false, false},  {"7.0.999", "7.1.0", true, false},
        {"0.0.0", "0.0.1", true, false},    {"10.0.0", "9.99.999", false, true},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromLatin1(c.a), b = QString::fromLatin1(c.b);
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // The inclusive comparisons must be the exact negations of the strict ones. For 8 and
        // 8.0.0 both strict calls give false and both inclusive calls give true.
        EXPECT_EQ(isVersionLowerThan(a, b), c.lower);
        EXPECT_EQ(isVersionLowerThan(b, a), c.higher);
        EXPECT_EQ(isVersionGreaterOrEqual(a, b), !c.lower);
        EXPECT_EQ(isVersionLowerOrEqual(a, b), !c.higher);
    }
    // The arguments are lower bound, upper bound, then the version under test. Both bounds belong
    // to the range: 7.0.0 and 7.2.0 pass, 7.2.1 and 6.99.99 do not.
    EXPECT_TRUE(isVersionBetweenVersions(QStringLiteral("7.0.0"), QStringLiteral("7.2.0"), QStringLiteral("7.2.0")));
    EXPECT_TRUE(isVersionBetweenVersions(QStringLiteral("7.0.0"), QStringLiteral("7.2.0"), QStringLiteral("7.0.0")));
    EXPECT_FALSE(isVersionBetweenVersions(QStringLiteral("7.0.0"), QStringLiteral("7.2.0"), QStringLiteral("7.2.1")));
    EXPECT_FALSE(isVersionBetweenVersions(QStringLiteral("7.0.0"), QStringLiteral("7.2.0"), QStringLiteral("6.99.99")));
}

TEST(VersionTest, MalformedVersionsFailAndSuffixesAreRemoved)
{
    // Besides suffixes, empty parts and letters, 1.2.3.x shows that the fourth part must be a
    // number although it has no weight. The last two test size: twenty nines do not fit in 64
    // bits, and 92233720368548 fits but, as a major scaled by 100000, gives 9223372036854800000,
    // above the signed maximum of 9223372036854775807. Overflow must throw and not wrap around.
    for (const char* bad : {"7.1.0-beta", "", "7..1", "7.a", "1.2.3.x", "99999999999999999999", "92233720368548.0.0"}) {
        EXPECT_THROW(isVersionLowerThan(QString::fromLatin1(bad), QStringLiteral("1.0.0")), std::invalid_argument)
            << bad;
    }
    // A text that does not begin with three numeric parts gives an empty string, not the text
    // unchanged. Passing that result on to a comparison throws, since the empty version is refused
    // above.
    EXPECT_EQ(removeSuffixFromVersion(QStringLiteral("7.1.0-beta")), QStringLiteral("7.1.0"));
    EXPECT_EQ(removeSuffixFromVersion(QStringLiteral("7.1.0")), QStringLiteral("7.1.0"));
    EXPECT_EQ(removeSuffixFromVersion(QStringLiteral("7.1")), QString());
    EXPECT_EQ(removeSuffixFromVersion(QStringLiteral("v7.1.0")), QString());
    // Order and repetition both count: the same elements in another order, or one element twice,
    // make the lists differ.
    EXPECT_TRUE(sameLists(QStringList{QStringLiteral("a"), QStringLiteral("b")},
                          QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(sameLists(QStringList{QStringLiteral("a"), QStringLiteral("b")},
                           QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_FALSE(sameLists(QStringList{QStringLiteral("a")}, QStringList{QStringLiteral("a"), QStringLiteral("a")}));
}

// ---- opening addresses and the window -----------------------------------------------------------

class RecordingLauncher final : public UrlLauncher {
public:
    // The address is recorded before the result is given, so a launch that fails is in the list
    // too. An empty list therefore proves that the launcher was not reached. The fully encoded
    // form lets tests compare the exact text, with a space as %20.
    bool openUrl(const QUrl& url) override
    {
        opened.append(url.toString(QUrl::FullyEncoded));
        return succeeds;
    }
    QStringList opened;
    // Set to false, it plays a desktop that could not open the address.
    bool succeeds = true;
};

// The launcher and the window are installed through static calls and would outlive the test that
// set them. TearDown takes both out, including the window that a single test installs, so that the
// next test starts without them.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override { UrlLauncher::install(launcher); }
    void TearDown() override
    {
        UrlLauncher::install(nullptr);
        AppWindow::install(nullptr);
    }
    // The fixture keeps its own reference to the installed launcher, so a test can read what was
    // opened and change the outcome while the service is using it.
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    ScopedRecordingReporter reporter;
};

TEST_F(DesktopTest, WebAddressesOpenWithTheirQueryReplacedByTheParameters)
{
    // The old query is dropped, not merged, and the parameters keep their given order. Their
    // values are encoded, so the & and = inside x&y=z become %26 and %3D and cannot start another
    // parameter.
    await(serviceOpenUrl(QStringLiteral("https://partner.example/welcome?old=1"),
                         QueryParameters{{QStringLiteral("userId"), QStringLiteral("a b")},
                                         {QStringLiteral("connectionToken"), QStringLiteral("x&y=z")}}));
    // An address without a scheme is opened over https.
    await(serviceOpenUrl(QStringLiteral("example.com/login")));
    // The scheme is recognised in capitals and comes out in lower case, as QUrl writes it. Plain
    // http is kept and not raised to https.
    await(serviceOpenUrl(QStringLiteral("HTTP://example.com/")));
    EXPECT_EQ(launcher->opened,
              (QStringList{QStringLiteral("https://partner.example/welcome?userId=a%20b&connectionToken=x%26y%3Dz"),
                           QStringLiteral("https://example.com/login"), QStringLiteral("http://example.com/")}));
}

// Addresses come from vault entries, shared vaults and partners: nothing but a web page may be
// handed to the desktop, which would otherwise run files and other programs' links.
TEST_F(DesktopTest, AnythingButHttpAndHttpsIsRefused)
{
    for (const char* address :
         {"file:///etc/passwd", "javascript:alert(1)", "mailto:someone@example.org", "ftp://example.com/file",
          "smb://server/share", "vornalis://pair?code=1", "data:text/html,<b>x</b>"}) {
        SCOPED_TRACE(address);
        // A catch block is used instead of EXPECT_THROW because the exception's content matters
        // too: it must name the refused scheme and count as a user exception.
        try {
            await(serviceOpenUrl(QString::fromLatin1(address)));
            ADD_FAILURE() << "opened";
        } catch (const UnsupportedUrlSchemeException& e) {
            EXPECT_FALSE(e.scheme().isEmpty());
            EXPECT_TRUE(e.isUserException());
        }
    }
    // The refusal has to come before the launcher is called, not from the launcher's own answer.
    EXPECT_TRUE(launcher->opened.isEmpty());

    // A launcher that reports failure and the absence of a launcher both end in PlatformError,
    // apart from the refusal of a scheme.
    launcher->succeeds = false;
    EXPECT_THROW(await(serviceOpenUrl(QStringLiteral("https://example.com"))), PlatformError);
    UrlLauncher::install(nullptr);
    EXPECT_THROW(await(serviceOpenUrl(QStringLiteral("https://example.com"))), PlatformError);
}

TEST_F(DesktopTest, MakerPagesOpenOnTheWebSiteAndFailuresAreOnlyReported)
{
    await(storyOpenUrl());
    await(storyOpenReleaseNotes());
    EXPECT_EQ(launcher->opened,
              (QStringList{defaultMakerWebsiteBaseUrl() + QStringLiteral("/download/"),
                           defaultMakerWebsiteBaseUrl() + QStringLiteral("/resources/release-notes/app")}));
    // An exception leaving either story would fail the test here. The exact list of contexts also
    // shows that the two successful calls above reported nothing.
    launcher->succeeds = false;
    await(storyOpenUrl());
    await(storyOpenReleaseNotes());
    EXPECT_EQ(reporter->contexts(),
              (QStringList{QStringLiteral("storyOpenUrl"), QStringLiteral("storyOpenReleaseNotes")}));

    // The language code becomes a folder of the path. Just the end of the address is compared, so
    // the base address is not fixed by this check.
    EXPECT_TRUE(
        getTermsOfServiceUrl(QStringLiteral("fr")).endsWith(QStringLiteral("/terms-of-service/fr/20210621.pdf")));
    EXPECT_TRUE(
        getPrivacyPolicyUrl(QStringLiteral("en")).endsWith(QStringLiteral("/privacy-policy/en/2023-07-24.pdf")));
}

// Both calls are written to one list, because separate counters could not show which came first.
class RecordingWindow final : public AppWindow {
public:
    void show() override { steps.append(QStringLiteral("show")); }
    void focus() override { steps.append(QStringLiteral("focus")); }
    QStringList steps;
};

TEST_F(DesktopTest, FocusingTheWindowShowsItFirst)
{
    await(focusAppWindow()); // no window yet: nothing
    auto window = std::make_shared<RecordingWindow>();
    AppWindow::install(window);
    await(focusAppWindow());
    EXPECT_EQ(window->steps, (QStringList{QStringLiteral("show"), QStringLiteral("focus")}));
}

// ---- administrator pre-configuration -------------------------------------------------------------

class GpoConfigurationTest : public ::testing::Test {
protected:
    // The file is read from a fixed path, so one left behind would break the first expectation of
    // a later run, which needs no file to exist.
    void TearDown() override { QFile::remove(path()); }
    static QString path() { return VornalisFiles::getFile(QStringLiteral("gpo-configuration.json")); }
    static void write(const QByteArray& content)
    {
        // Opening a QFile for writing does not create absent parent folders, so the folder is made
        // first.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        // Truncating keeps the tail of a longer earlier content out of a shorter one. A failed
        // assertion leaves this helper alone, and the calling test goes on. The file is closed,
        // and so complete, when the helper returns.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
};

TEST_F(GpoConfigurationTest, ReadsTheSetUpAddressAndTreatsABrokenFileAsNone)
{
    // No file means an empty configuration, not an error. The later reads follow each write, so
    // the service must not keep the first answer.
    EXPECT_EQ(await(GpoConfiguration::get()), GpoConfigurationModel{});
    write(R"({"proConfigUrl": "https://config.example/acme"})");
    EXPECT_EQ(await(GpoConfiguration::get()).proConfigUrl, QStringLiteral("https://config.example/acme"));
    // An object without the expected key equals no configuration, and the unknown key is no error.
    write(R"({"other": 1})");
    EXPECT_EQ(await(GpoConfiguration::get()), GpoConfigurationModel{});

    // Three kinds of damage: a value of the wrong type, an array where an object is needed, and
    // text that is not JSON. None may raise an exception to the caller.
    for (const QByteArray& broken : {QByteArray(R"({"proConfigUrl": 12})"), QByteArray("[1]"), QByteArray("{no")}) {
        write(broken);
        EXPECT_EQ(await(GpoConfiguration::get()), GpoConfigurationModel{}) << broken.constData();
    }
    LocalLogger::closeAll();
    // The caller cannot tell a broken file from an absent one, so the local log is where the
    // difference must show.
    EXPECT_TRUE(
        await(LocalLogger::getLogs()).contains(QStringLiteral("Error in GpoConfiguration.getPreconfiguredUrl: ")));
}

// ---- partner e-mail fields -----------------------------------------------------------------------

JsonObject field(const char* type, Json value) { return test::partnerField(type, std::move(value)); }

TEST(ConnectorEmailTest, AddressesOnceInTheOrderMet)
{
    EXPECT_EQ(generateEmailValue(QStringLiteral("a@b.c")).json(), Json::parse(R"({"address":"a@b.c"})"));
    // The value of an e-mail field is an object holding the address. A bare string in its place is
    // refused, as the next test shows.
    const auto email = [](const char* address) {
        return field("email", generateEmailValue(QString::fromLatin1(address)).json());
    };
    // Ann appears in both accounts and one address is empty. The repeated and the empty address
    // are left out, the first name adds nothing, and the result is ann, then bob.
    ConnectorAccountDTO first;
    first.accountData = {email("ann@example.org"), field("firstname", "Ann"), email("")};
    ConnectorAccountDTO second;
    second.accountData = {email("bob@example.org"), email("ann@example.org")};
    EXPECT_EQ(extractEmails(QList<ConnectorAccountDTO>{first, second}),
              (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("bob@example.org")}));
}

TEST(ConnectorEmailTest, MalformedFieldsFail)
{
    try {
        // A field of an unknown type is an error and is not skipped, and the message names the
        // type.
        extractEmails(QList<JsonObjectList>{{field("shoeSize", "42")}});
        ADD_FAILURE();
    } catch (const ValueNotManagedException& e) {
        EXPECT_STREQ(e.what(), "Value shoeSize not managed");
    }
    // A first name field is accepted in the test above, so the removed key is the sole reason for
    // this one to fail.
    Json noKey = field("firstname", "Ann").json();
    noKey.erase("key");
    for (const JsonObject& bad :
         {JsonObject(noKey), field("email", "ann@example.org"), field("email", Json::parse(R"({"address":3})"))}) {
        // Just the failure is required here; the type of the exception is left open.
        EXPECT_ANY_THROW(extractEmails(QList<JsonObjectList>{{bad}})) << bad.toString().toStdString();
    }
}

// ---- popular websites ----------------------------------------------------------------------------

TEST(PersoWebsitesTest, TheFixedListAndItsSuggestions)
{
    const auto& websites = persoWebsites();
    // An assertion is used because the reads of the first, last and fiftieth entries below need a
    // list of that length.
    ASSERT_EQ(websites.size(), 185);
    EXPECT_EQ(websites.first().name, QStringLiteral("Fnac"));
    EXPECT_EQ(websites.last().name, QStringLiteral("Crédit du Nord"));
    // The typographic apostrophe and the accented capital would show a source text read in the
    // wrong encoding.
    EXPECT_EQ(websites[49].name, QStringLiteral("L’Équipe"));
    for (const WebsiteConfig& website : websites) {
        // Strict parsing rejects a malformed address that the tolerant mode would repair without a
        // word.
        const QUrl url(website.url, QUrl::StrictMode);
        EXPECT_TRUE(url.isValid() && url.scheme() == u"https" && !url.host().isEmpty()) << qPrintable(website.url);
    }
    QStringList bank;
    // The search ignores case and finds the word anywhere in the name. A name holding it twice is
    // still listed once.
    for (const WebsiteConfig& website : websitesMatching(websites, QStringLiteral("bank"))) {
        bank.append(website.name);
    }
    EXPECT_EQ(bank,
              (QStringList{QStringLiteral("Kiss Kiss Bank Bank"), QStringLiteral("B For Bank"),
                           QStringLiteral("Hello bank!"), QStringLiteral("Orange bank")}));
    // Case must be ignored for accented letters too: É has to match the é of Crédit du Nord.
    EXPECT_EQ(websitesMatching(websites, QStringLiteral("CRÉDIT")).size(), 3);
}

} // namespace
} // namespace vornalis::test
