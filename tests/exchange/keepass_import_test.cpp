// Reading KeePass XML exports, hostile documents included.
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/import_export/keepass_import.h"
#include "import_printers.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vornalis {
namespace {

// The arguments go into the XML as they are, without escaping, so they must already be well-formed
// content. `extra` lands inside the entry, after the password, and can hold further strings or a
// history.
QString keepassEntry(const QString& title, const QString& url, const QString& extra = {})
{
    // The password has a space on each side so that a reader which trims values is noticed. The
    // three texts are filled in with one call, so a %1 inside one of them is not replaced again.
    return QStringLiteral("<Entry><String><Key>Title</Key><Value>%1</Value></String>"
                          "<String><Key>URL</Key><Value>%2</Value></String>"
                          "<String><Key>UserName</Key><Value>me</Value></String>"
                          "<String><Key>Password</Key><Value ProtectInMemory=\"True\"> pw </Value></String>%3</Entry>")
        .arg(title, url, extra);
}

TEST(KeepassImport, WalksGroupsIntoFolderPaths)
{
    // The document starts with a byte order mark, which the parser has to accept before the XML
    // declaration. The old entry sits in the History of "Mail" and must not come out as a record
    // of its own.
    const QString xml =
        QStringLiteral("\uFEFF<?xml version=\"1.0\" encoding=\"utf-8\" "
                       "standalone=\"yes\"?>\n<KeePassFile><Meta><Name>x</Name></Meta>"
                       "<Root><Group><Name>Database</Name>%1"
                       "<Group><Name>Web</Name>%2<Group><Name>A/B</Name>%3</Group></Group>"
                       "<Group><UUID>no name</UUID>%4</Group></Group></Root></KeePassFile>")
            .arg(keepassEntry("Top", ""),
                 keepassEntry("Mail", "https://mail.example",
                              QStringLiteral("<String><Key>Notes</Key><Value>two\nlines</Value></String>"
                                             "<String><Key>otp</Key><Value>otpauth://totp/x?secret=ABC</Value></String>"
                                             "<History>%1</History>")
                                  .arg(keepassEntry("Old", "https://old.example"))),
                 keepassEntry("Deep", "https://deep.example"), keepassEntry("Nameless group", "https://n.example"));
    // Records come in document order, a group's own entries before those of its subgroups. The
    // slash in the group "A/B" becomes a backslash, since a slash separates path levels:
    // Database/Web/A\B. A group without a name adds no level, so its entry stays in "Database". An
    // empty URL gives an empty list, not a list with one empty text.
    const QList<CSVParseResult> expected{
        CSVParseResultInternetAccount{"Database", "", "Top", {}, "me", " pw ", ""},
        CSVParseResultInternetAccount{"Database/Web",
                                      "two\nlines",
                                      "Mail",
                                      {"https://mail.example"},
                                      "me",
                                      " pw ",
                                      "otpauth://totp/x?secret=ABC"},
        CSVParseResultInternetAccount{"Database/Web/A\\B", "", "Deep", {"https://deep.example"}, "me", " pw ", ""},
        CSVParseResultInternetAccount{"Database", "", "Nameless group", {"https://n.example"}, "me", " pw ", ""},
    };
    EXPECT_EQ(parseKeepassXML(xml), expected);
}

TEST(KeepassImport, DocumentsOfAnotherShapeFailClearly)
{
    EXPECT_THROW(parseKeepassXML(QStringLiteral("<Other><Root/></Other>")), NotKeepassFileException);
    // The right root element without a Root child is a valid export with no entries, not an error.
    EXPECT_TRUE(parseKeepassXML(QStringLiteral("<KeePassFile><Meta/></KeePassFile>")).isEmpty());
    // In order: no text at all, groups cut off before they close, CSV text, a string with a key
    // but no value, and 5000 nested groups that are never closed, which must end in the same error
    // and not in an exhausted stack.
    const QList<QString> broken{
        QString(),
        QStringLiteral("<KeePassFile><Root><Group>"),
        QStringLiteral("name,url\nA,https://a.example\n"),
        QStringLiteral("<KeePassFile><Root><Group><Name>G</Name><Entry><String><Key>Title</Key></String></Entry>"
                       "</Group></Root></KeePassFile>"),
        QStringLiteral("<KeePassFile><Root>") + QStringLiteral("<Group>").repeated(5000),
    };
    for (const QString& text : broken) {
        // The nested case is over 35,000 characters long, so only its start goes into the trace.
        SCOPED_TRACE(text.left(80).toStdString());
        try {
            parseKeepassXML(text);
            ADD_FAILURE() << "no failure";
        } catch (const ImportFileError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(KeepassImport, RefusesDocumentTypesAndEntitiesWithoutTouchingFilesOrNetwork)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secretPath = dir.filePath(QStringLiteral("secret.txt"));
    QFile secret(secretPath);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("TOP-SECRET");
    secret.close();
    // The server listens on a free port picked by the system, so the URL can be built only after
    // listen() has succeeded.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(listener.serverPort());

    const QString entry = QStringLiteral("<KeePassFile><Root><Group><Name>G</Name><Entry><String><Key>Title</Key>"
                                         "<Value>&e;</Value></String></Entry></Group></Root></KeePassFile>");
    // The file and the server really exist, so a parser that resolved the entity would succeed and
    // the expected exception would be missing. The fourth document nests its entities: a is 10
    // characters, b is 100 and e is 1000.
    const QList<QString> attacks{
        QStringLiteral("<!DOCTYPE k [<!ENTITY e SYSTEM \"file://%1\">]>").arg(secretPath) + entry,
        QStringLiteral("<!DOCTYPE k [<!ENTITY e SYSTEM \"%1\">]>").arg(url) + entry,
        QStringLiteral("<!DOCTYPE k SYSTEM \"%1\">").arg(url) + entry,
        QStringLiteral("<!DOCTYPE k [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                       "<!ENTITY e \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>")
            + entry,
        entry, // an undeclared entity
    };
    for (const QString& xml : attacks) {
        SCOPED_TRACE(xml.left(90).toStdString());
        EXPECT_THROW(parseKeepassXML(xml), ImportFileError);
    }
    EXPECT_FALSE(listener.hasPendingConnections());
    // No event loop runs here, so a connection could still be waiting in the system's queue. A
    // wait of zero milliseconds polls for it without delaying the test.
    EXPECT_FALSE(listener.waitForNewConnection(0));
}

} // namespace
} // namespace vornalis
