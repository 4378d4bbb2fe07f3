// Messages from a contact that cannot be opened or read are kept in an owner-only local file
// before the server forgets them, and reported; the readable ones of the same batch still apply.
#include "shared/trusted_contact_fixture.h"

#include "business_logic/business_state/trusted_contact/contact_message_quarantine.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <QFile>

namespace vornalis::test {

namespace {

// Hands a raw text to the server as if B had sent it.
void sendRaw(const PersoVaultOrchestrator& from, const QString& relationshipId, const QString& text)
{
    // Sends the text exactly as given, with no encryption or message format applied here, so a
    // test can send what the normal send path would not produce.
    const auto credentials = TrustedContactMethods::vaultCredentials(from);
    test::await(ServiceLocator::instance().requireVornalisApi().sendMessageToTrustedContact(
        credentials.vaultId, credentials.vaultAuthCode, credentials.deviceIndex, relationshipId, text));
}

// The caller picks the key, which decides how far the reader gets: another key stops it at
// decryption, the contact's key lets it reach the content.
QString sealed(const QString& clearText, const QByteArray& key)
{
    return VornalisCryptographyV2::encryptWithSecretKey(clearText, key);
}

} // namespace

TEST_F(TrustedContactTest, UndecodableMessagesAreKeptAndReportedWhileTheOthersApply)
{
    makeContacts();
    // The contact's key is held as base64 text, while encryption takes the raw bytes.
    const QByteArray key = QByteArray::fromBase64(a->trustedContacts()[0].contactSecretKey.toLatin1());
    const QByteArray otherKey = VornalisCryptographyV2::generateSecretKeyForEncryption();
    struct Case {
        const char* what;
        QString text;
        const char* reason;
    };
    // The first two fail before any clear text exists, hence "decryption". The last two open with
    // the right key but hold no known message, hence "unreadable". The order matters: the checks
    // below compare entry i of the file with entry i here.
    const std::vector<Case> bad{
        {"wrong key", sealed(R"({"T":"dataBackup"})", otherKey), "decryption"},
        {"no known format", QStringLiteral("hello"), "decryption"},
        {"unknown kind", sealed(R"({"T":"launchMissiles"})", key), "unreadable"},
        {"not an object", sealed(R"([1,2])", key), "unreadable"},
    };
    onDevice(deviceB);
    for (const Case& c : bad) {
        sendRaw(*b, relationshipId, c.text);
    }
    // The valid message goes last, behind four bad ones, so it applies only if the batch carries
    // on past them.
    send(b, DataBackupMessage{});

    onDevice(deviceA);
    const NonFatalErrors errors = fullSync(a);
    ASSERT_TRUE(holds<ContactMessageDecryptionException>(errors));
    try {
        std::rethrow_exception(errors.front());
    } catch (const ContactMessageDecryptionException& e) {
        EXPECT_EQ(e.contactName(), "Bob");
    } catch (...) {
    }
    EXPECT_EQ(eventsOf<ContactDataBackup>(*a).size(), 1u);
    // The bad messages have left the server as well, so the local file now has to hold them.
    EXPECT_TRUE(server->pendingMessagesFor(relationshipId, syncIdOf(*a)).isEmpty());

    const QList<QuarantinedContactMessage> kept = test::await(contact_message_quarantine::read(a->vaultIndex()));
    // The loop below indexes both lists together, so a different size must stop the test here.
    ASSERT_EQ(kept.size(), static_cast<qsizetype>(bad.size()));
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i].what);
        // The text is kept as it was received, still encrypted, even where decryption worked.
        EXPECT_EQ(kept[i].encryptedMessage, bad[i].text);
        EXPECT_EQ(kept[i].reason, bad[i].reason);
        EXPECT_EQ(kept[i].contactRelationshipId, relationshipId);
    }
    const QString path = VornalisFiles::getFile(contact_message_quarantine::fileName(a->vaultIndex()));
    // Only the group and other bits are masked in; none of them may be set.
    EXPECT_EQ(
        QFile::permissions(path)
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions());
    EXPECT_TRUE(reporter->reported(QStringLiteral("TrustedContactMethods._pullTrustedContactEvents")));

    // A later batch is added to what is kept.
    onDevice(deviceB);
    sendRaw(*b, relationshipId, QStringLiteral("formatK002-AAAA-BBBB"));
    onDevice(deviceA);
    fullSync(a);
    // Four entries plus the new one make 5; a file rewritten for each batch would hold 1.
    EXPECT_EQ(test::await(contact_message_quarantine::read(a->vaultIndex())).size(),
              static_cast<qsizetype>(bad.size() + 1));
}

TEST_F(TrustedContactTest, MessagesStayOnTheServerWhenTheyCannotBeKeptLocally)
{
    makeContacts();
    onDevice(deviceB);
    sendRaw(*b, relationshipId, QStringLiteral("garbage"));
    onDevice(deviceA);
    // A folder where the quarantine file goes: the file cannot be written.
    const QString path = VornalisFiles::getFile(contact_message_quarantine::fileName(a->vaultIndex()));
    ASSERT_TRUE(QDir().mkpath(path));
    // Unlike unreadable messages, which come back as non-fatal errors, a failed write makes the
    // whole synchronisation throw.
    EXPECT_ANY_THROW(fullSync(a));
    EXPECT_EQ(server->pendingMessagesFor(relationshipId, syncIdOf(*a)), QStringList{"garbage"});

    // With the path free again, the next synchronisation fetches the same message without B
    // resending it.
    ASSERT_TRUE(QDir(path).removeRecursively());
    fullSync(a);
    EXPECT_TRUE(server->pendingMessagesFor(relationshipId, syncIdOf(*a)).isEmpty());
    // Exactly one entry: the failed attempt left no duplicate.
    EXPECT_EQ(test::await(contact_message_quarantine::read(a->vaultIndex())).size(), 1);
}

} // namespace vornalis::test
