// Texts the user stores (passwords, notes, keys) must read back exactly, whatever their first
// character: U+FEFF at the start is a character of the text, not a byte-order mark to drop.
#include "business_logic/external_models/perso_vault_content.h"
#include "business_logic/external_models/vault_list.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/files/local_data_protection.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/helpers/string_processing.h"
#include "vornalis_core/linux/first_version_text_cipher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace vornalis;

namespace {

// Texts whose first UTF-8 bytes are EF BB BF, and neighbours that must stay as they are.
QStringList texts()
{
    const QChar bom(0xFEFF);
    return {
        QString(bom) + QStringLiteral("secret"), // a 7-character password
        QString(bom), // the character alone
        QString(bom) + QString(bom) + QStringLiteral("x"), // two of them: both kept
        QStringLiteral("a") + QString(bom) + QStringLiteral("b"), // inside a text
        QString(bom) + QStringLiteral("note\nline 2 é"),
        QStringLiteral("plain"),
        QString(),
    };
}

TEST(StoredText, Utf8DecodingKeepsALeadingFeff)
{
    for (const QString& text : texts()) {
        const QByteArray utf8 = text.toUtf8();
        EXPECT_EQ(textFromUtf8(utf8), text) << text.size();
        EXPECT_EQ(json::toQString(json::fromString(text)), text) << text.size();
        EXPECT_EQ(json::readString(json::parse(json::dump(Json{{"k", text.toStdString()}})), "k"), text) << text.size();
    }
    // Malformed bytes still become replacement characters, as before.
    EXPECT_EQ(textFromUtf8(QByteArray("\xEF\xBB\xBF\xFF", 4)), QString(QChar(0xFEFF)) + QChar(0xFFFD));
}

TEST(StoredText, EventsAndContentFilesRoundTripExactly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const QString& text : texts()) {
        const VornalisEvent event = InternetAccountCreationEvent{
            .elId = QStringLiteral("1_%1").arg(n),
            .name = text,
            .urls = {text},
            .login = text,
            .pwd = text,
            .note = text,
            .parentID = QStringLiteral("0_0"),
            .date = DateTime::parse(QStringLiteral("2024-01-01T10:00:00.000Z")),
        };
        // One event, alone and inside a vault's content file written to disk and read again.
        EXPECT_EQ(VornalisEvent::fromJson(json::parse(json::dump(event.toJson()))), event) << n;

        RawPersoVaultContent content = RawPersoVaultContent::virgin();
        content.eventQueue.push_back(event);
        content.metadata.syncKey = text;
        const QString path = dir.filePath(QStringLiteral("content-%1.json").arg(n));
        file_io::writeAtomically(path, content.toUtf8());
        const RawPersoVaultContent read = RawPersoVaultContent::fromUtf8(file_io::readAll(path));
        ASSERT_EQ(read.eventQueue.size(), 1) << n;
        const auto* account = read.eventQueue.front().as<InternetAccountCreationEvent>();
        ASSERT_NE(account, nullptr) << n;
        EXPECT_EQ(account->pwd, text) << n;
        EXPECT_EQ(account->note, std::optional<QString>(text)) << n;
        EXPECT_EQ(read.metadata.syncKey, text) << n;
        EXPECT_EQ(read, content) << n;
        ++n;
    }
}

TEST(StoredText, SealedAndCipheredTextsAndTheKeptMasterPasswordRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("VORNALIS_DATA_DIR", dir.path().toUtf8());
    const QByteArray key512(FirstVersionTextCipher::kKeyBytes, 'k');
    VornalisProApi api(
        ProVaultPublicDescription{1, QStringLiteral("d"), QStringLiteral("a@b.c"), {}, QStringLiteral("https://x"), {}},
        QStringLiteral("1.0"));
    for (const QString& text : texts()) {
        EXPECT_EQ(LocalDataProtection::unprotect(LocalDataProtection::protect(text)), text) << text.size();
        EXPECT_EQ(FirstVersionTextCipher::decrypt(FirstVersionTextCipher::encrypt(text, key512), key512),
                  std::optional<QString>(text))
            << text.size();
        api.setMasterPassword(text);
        EXPECT_EQ(api.masterPassword(), std::optional<QString>(text)) << text.size();
    }
}

} // namespace
