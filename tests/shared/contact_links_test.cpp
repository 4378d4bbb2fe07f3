// The invitation links: values are percent-encoded, and only the expected forms are accepted.
#include "business_logic/business_state/trusted_contact/contact_links.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace vornalis {

// Builds the app link and the web link from the same name and code, then reads both back and
// expects exactly the values put in. The second test feeds hand-written links to the two
// recognisers, one for any contact link and one for scanned text, which accepts fewer forms.
TEST(ContactLinks, NamesAndCodesAreEncodedSoTheCodeReadsBackUnchanged)
{
    // Values that break a link when left raw: the & in "x&code=forged#" would start a second code
    // and its # would cut the query short, while "%41%42" must come back as typed and not as "AB".
    const struct {
        QString name;
        QString code;
    } cases[] = {
        {"Bob", "inv1-abcdefgh-ijklmnop"},
        {"Tom & Jerry", "inv2-a+b/c=d-x y"},
        {"x&code=forged#", "inv3-AAAAAAAA-BBBBBBBB"},
        {"a+b=c&d#e f%20", "inv5-CCCCCCCC-DDDDDDDD"},
        {"Zoë 名前", "inv4-%41%42-12345678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString link = storyBuildContactProtocolUrlForQRDisplay(c.code, c.name);
        const QString web = buildWebContactProtocolLink(c.code, c.name);
        EXPECT_TRUE(link.startsWith("vornalis://contact-protocol?name="));
        EXPECT_TRUE(web.startsWith("https://" + makerWebAppHost() + "/contact-protocol?name="));
        for (const QString& text : {link, web}) {
            SCOPED_TRACE(text.toStdString());
            // Strict mode reports a malformed link as invalid, where the default mode would try to
            // correct it.
            const QUrl url(text, QUrl::StrictMode);
            ASSERT_TRUE(url.isValid());
            // Comparing the whole list also proves that the name added no second code.
            EXPECT_EQ(QUrlQuery(url).allQueryItemValues("code", QUrl::FullyDecoded), QStringList{c.code});
            EXPECT_EQ(QUrlQuery(url).allQueryItemValues("name", QUrl::FullyDecoded), QStringList{c.name});
            EXPECT_EQ(url.fragment(), QString());
            EXPECT_EQ(contactProtocolCode(url), c.code);
            EXPECT_TRUE(isContactProcotol(url));
        }
        EXPECT_TRUE(storyContactProtocolQRValidator(link));
    }
}

TEST(ContactLinks, OnlyTheContactFormsAreAccepted)
{
    const QString host = makerWebAppHost();
    // A code is required, a name is not. The web form needs https, the exact host and the exact
    // path, give or take a trailing slash. Web links count as contact links but are not scannable.
    const struct {
        QString link;
        bool contact; // isContactProcotol
        bool scannable; // storyContactProtocolQRValidator
    } cases[] = {
        {"vornalis://contact-protocol?code=x", true, true},
        {"vornalis://contact-protocol?name=a&code=x", true, true},
        {"vornalis://contact-protocol?name=a", false, false},
        {"vornalis://pro-setup?code=x", false, false},
        {"other://contact-protocol?code=x", false, false},
        {"https://" + host + "/contact-protocol?code=x", true, false},
        {"https://" + host + "/contact-protocol/?code=x", true, false},
        {"https://" + host + "/a/contact-protocol?code=x", false, false},
        {"https://" + host + "/contact-protocol", false, false},
        {"http://" + host + "/contact-protocol?code=x", false, false},
        {"https://evil.example/contact-protocol?code=x", false, false},
        {"https://" + host + ".evil.example/contact-protocol?code=x", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        EXPECT_EQ(isContactProcotol(QUrl(c.link)), c.contact);
        EXPECT_EQ(storyContactProtocolQRValidator(c.link), c.scannable);
    }
    // A scan without a result is refused, and so is a code with a broken percent escape: zz is not
    // a pair of hex digits.
    EXPECT_FALSE(storyContactProtocolQRValidator(std::nullopt));
    EXPECT_FALSE(storyContactProtocolQRValidator(QStringLiteral("vornalis://contact-protocol?code=%zz")));
}

} // namespace vornalis
