/*
 * Feeds cut, mistyped, deeply nested and non-object JSON to the model's readers and checks that a
 * refusal comes as a std::exception and as nothing else. Two tables pair a name with a lambda
 * around one reader, one table for parsed Json and one for raw text; feedObject and feedText run a
 * single input through them. feedObject also holds the strict event reader against the safe one.
 * The tests produce the inputs, add checks of their own, and install a ScopedRecordingReporter
 * first so that reports made while reading land in that recorder.
 */
#include "business_logic/external_models/app_info_records.h"
#include "business_logic/external_models/authorized_socket_client.h"
#include "business_logic/external_models/connector_records.h"
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/perso_vault_content.h"
#include "business_logic/external_models/pro_server_records.h"
#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/external_models/vault_list.h"
#include "model_test_util.h"
#include "support/recording_reporter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vornalis;
using vornalis::test::dumped;

namespace {

// Every reader of outside input. Each may throw a std::exception; none may crash or throw anything else.
const std::vector<std::pair<const char*, std::function<void(const Json&)>>>& objectReaders()
{
    // Results are thrown away, since what counts is how a reader ends; the name goes into the
    // failure message. The static table is built on the first call and shared by later ones. The
    // EmergencyMessageResponseDto entry goes on to fromDTO, so the conversion meets the bad values
    // as well. A new object reader is exercised by feedObject once it has an entry here.
    static const std::vector<std::pair<const char*, std::function<void(const Json&)>>> readers = {
        {"VornalisEvent", [](const Json& j) { VornalisEvent::fromJson(j); }},
        {"EventListSerializer", [](const Json& j) { EventListSerializer::fromJson(j); }},
        {"RawPersoVaultContent", [](const Json& j) { RawPersoVaultContent::fromJson(j); }},
        {"RawPersoSharedVaultContent", [](const Json& j) { RawPersoSharedVaultContent::fromJson(j); }},
        {"PersoVaultMetadata", [](const Json& j) { PersoVaultMetadata::fromJson(j); }},
        {"InternetAccountDTO", [](const Json& j) { InternetAccountDTO::fromJson(j); }},
        {"SecureCodeDTO", [](const Json& j) { SecureCodeDTO::fromJson(j); }},
        {"CreditCardDTO", [](const Json& j) { CreditCardDTO::fromJson(j); }},
        {"IbanDTO", [](const Json& j) { IbanDTO::fromJson(j); }},
        {"ConnectorAccountDTO", [](const Json& j) { ConnectorAccountDTO::fromJson(j); }},
        {"FolderDTO", [](const Json& j) { FolderDTO::fromJson(j); }},
        {"PasswordHistoryEntry", [](const Json& j) { PasswordHistoryEntry::fromJson(j); }},
        {"TotpDescriptorConverter", [](const Json& j) { TotpDescriptorConverter::fromJson(j); }},
        {"PersistableVaultList", [](const Json& j) { PersistableVaultList::fromJson(j); }},
        {"ProVaultPublicDescription", [](const Json& j) { ProVaultPublicDescription::fromJson(j); }},
        {"TrustedContactMessage", [](const Json& j) { TrustedContactMessage::fromJson(j); }},
        {"TrustedContactData", [](const Json& j) { TrustedContactData::fromJson(j); }},
        {"DataBackupToEncrypt", [](const Json& j) { DataBackupToEncrypt::fromJson(j); }},
        {"DataBackupToRestore", [](const Json& j) { DataBackupToRestore::fromJson(j); }},
        {"PersoVaultEventsResponse", [](const Json& j) { PersoVaultEventsResponse::fromMap(j); }},
        {"DeviceSyncStatusResponse", [](const Json& j) { DeviceSyncStatusResponse::fromMap(j); }},
        {"TrustedContactInvitationResponse", [](const Json& j) { TrustedContactInvitationResponse::fromMap(j); }},
        {"PhysicalDataTransferServerMetadata", [](const Json& j) { PhysicalDataTransferServerMetadata::fromMap(j); }},
        {"ProDataResponse", [](const Json& j) { ProDataResponse::fromMap(j); }},
        {"ProSharedVaultRecipientWithEmail", [](const Json& j) { ProSharedVaultRecipientWithEmail::fromMap(j); }},
        {"ProSharedVaultRecipientWithPublicKey",
         [](const Json& j) { ProSharedVaultRecipientWithPublicKey::fromMap(j); }},
        {"ProAuthorizedDevice", [](const Json& j) { ProAuthorizedDevice::fromMap(j); }},
        {"ProConfigResponse", [](const Json& j) { ProConfigResponse::fromJson(j); }},
        {"DevicePasswordBackupPublicKey", [](const Json& j) { DevicePasswordBackupPublicKey::fromJson(j); }},
        {"AppVersionInformationsDto", [](const Json& j) { AppVersionInformationsDto::fromJson(j); }},
        {"EmergencyMessageResponseDto",
         [](const Json& j) { EmergencyMessageWithCheckInterval::fromDTO(EmergencyMessageResponseDto::fromJson(j)); }},
        {"ButtonConfig", [](const Json& j) { ButtonConfig::fromMap(j); }},
        {"ImportedAccountData", [](const Json& j) { ImportedAccountData::fromMap(j); }},
        {"ConnectorConnectResult", [](const Json& j) { ConnectorConnectResult::fromJson(j); }},
        {"AuthorizedSocketClient", [](const Json& j) { AuthorizedSocketClient::fromMap(j); }},
        {"WebsiteConfig", [](const Json& j) { WebsiteConfig::fromJson(j); }},
    };
    return readers;
}

const std::vector<std::pair<const char*, std::function<void(const QString&)>>>& textReaders()
{
    // Some names stand in both tables because their text entry point takes unparsed input and so
    // has parse failures to deal with too. PersoDataFileContent stands here alone, as its format
    // is two lines of text and not JSON.
    static const std::vector<std::pair<const char*, std::function<void(const QString&)>>> readers = {
        {"RawPersoVaultContent", [](const QString& t) { RawPersoVaultContent::fromJsonString(t); }},
        {"PersoVaultEventsResponse", [](const QString& t) { PersoVaultEventsResponse::fromJson(t); }},
        {"PhysicalDataTransferServerMetadata",
         [](const QString& t) { PhysicalDataTransferServerMetadata::fromJson(t); }},
        {"ButtonConfig", [](const QString& t) { ButtonConfig::fromJson(t); }},
        {"ImportedAccountData", [](const QString& t) { ImportedAccountData::fromJson(t); }},
        {"PersoDataFileContent", [](const QString& t) { PersoDataFileContent::fromString(t); }},
    };
    return readers;
}

void feedObject(const Json& value)
{
    for (const auto& [name, read] : objectReaders()) {
        try {
            // Returning normally and throwing a std::exception both pass, so a reader may tolerate
            // odd input.
            read(value);
        } catch (const std::exception&) {
        } catch (...) {
            ADD_FAILURE() << name << " threw a non-standard failure";
        }
    }
    // The safe reader never throws, and what the strict reader refuses it keeps exactly as given.
    bool strictReads = true;
    // The loop above already ran this reader but dropped its outcome; this second run records
    // whether it refused the value.
    try {
        VornalisEvent::fromJson(value);
    } catch (const std::exception&) {
        strictReads = false;
    }
    const VornalisEvent event = VornalisEvent::fromJsonSafe(value);
    // When the strict reader accepts, there is nothing to compare. After a refusal, say of a
    // deleteFolder event that lost its elId, the safe reader must give an UnknownEvent that dumps
    // to the same text as the input, so that writing a vault back loses nothing.
    if (!strictReads) {
        EXPECT_TRUE(event.is<UnknownEvent>());
        EXPECT_EQ(dumped(event.toJsonSafe()), dumped(value));
    }
}

void feedText(const QString& text)
{
    for (const auto& [name, read] : textReaders()) {
        try {
            read(text);
        } catch (const std::exception&) {
        } catch (...) {
            ADD_FAILURE() << name << " threw a non-standard failure";
        }
    }
}

QString nested(int depth, const char* open, const char* close, const char* inner = "1")
{
    // nested(2, "[", "]") gives [[1]], and a depth of 0 gives the inner text alone. There are as
    // many closers as openers, so the result stays well formed and its depth is the one reason to
    // refuse it. Loops instead of recursion keep this helper off the stack at 200000 levels.
    QString text;
    for (int i = 0; i < depth; ++i) {
        text += QString::fromUtf8(open);
    }
    text += QString::fromUtf8(inner);
    for (int i = 0; i < depth; ++i) {
        text += QString::fromUtf8(close);
    }
    return text;
}

TEST(HostileInput, TruncatedTextsFailCleanly)
{
    test::ScopedRecordingReporter reporter;
    // If events.jsonl cannot be opened this list is empty, and the three literals below are still
    // tried.
    QStringList samples = test::dataLines(QStringLiteral("events.jsonl"));
    samples << QStringLiteral(
        R"({"eventList":{"1":{"index":1,"T":"removeDevice"}},"eventQueue":[],"metadata":{"currentDeviceIndex":1,"syncID":null,"syncAuthCode":"a","syncKey":"k","lastElementIndex":1}})")
            << QStringLiteral(
                   R"({"events":[{"eventIndex":1,"encryptedData":"x","createdAt":"2024-01-01"}],"otherDevicesMissingEventIds":[2]})")
            << QStringLiteral(R"({"fields":[{"type":"email","key":"e","mandatory":true}],"generalConfigVersion":"1"})");
    for (const QString& sample : samples) {
        // The cut ends one short of the full size, so the complete sample is never fed, while cut
        // 0 feeds the empty text. Positions count UTF-16 units, so a cut can also fall inside a
        // surrogate pair.
        for (qsizetype cut = 0; cut < sample.size(); ++cut) {
            const QString prefix = sample.left(cut);
            feedText(prefix);
            // A sample cut before its closing brace is no longer JSON, so the object readers see a
            // prefix just when it still parses whole.
            if (auto object = json::tryParse(prefix.toUtf8())) {
                feedObject(*object);
            }
        }
    }
}

TEST(HostileInput, MistypedAndMissingFieldsBecomeUnknownEventsWrittenBackUnchanged)
{
    test::ScopedRecordingReporter reporter;
    // These twelve values cover every JSON type plus some awkward cases: -1e300 lies far outside
    // the 64-bit integers, and 2024-13-45 has the shape of a date but a month 13. With one removal
    // and twelve replacements per member, an event of four members is fed 4 * 13 = 52 times.
    const Json replacements =
        json::parse(QByteArray(R"([null,5,2.5,-1e300,"s","",true,[],{},[[["x"]]],{"s":{"s":1}},"2024-13-45"])"));
    for (const QString& line : test::dataLines(QStringLiteral("events.jsonl"))) {
        const Json original = json::parse(line);
        for (auto it = original.begin(); it != original.end(); ++it) {
            // Each variant starts from a fresh copy, so one member differs at a time and the
            // iterator over the original stays valid.
            Json without = original;
            without.erase(it.key());
            feedObject(without);
            for (const auto& replacement : replacements) {
                Json changed = original;
                changed[it.key()] = replacement;
                feedObject(changed);
            }
        }
    }
    // An empty list would mean that no event was refused or that the data file gave no lines, in
    // which case the loops above proved nothing.
    EXPECT_FALSE(reporter->reports.empty());
}

TEST(HostileInput, DeeplyNestedJsonIsRefusedOrKeptWithoutExhaustingTheStack)
{
    test::ScopedRecordingReporter reporter;
    // The brackets balance in all four texts, so depth alone must get them refused. The last two
    // put the depth where an event is expected, inside a vault's eventList and inside a response's
    // events.
    const QString deep[] = {
        nested(200000, "[", "]"),
        nested(200000, R"({"a":)", "}"),
        QStringLiteral(R"({"eventList":{"1":)") + nested(100000, R"({"T":)", "}", R"("x")") + QStringLiteral("}}"),
        QStringLiteral(R"({"events":[)") + nested(100000, "[", "]") + QStringLiteral("]}"),
    };
    for (const QString& text : deep) {
        feedText(text);
        // No Json comes out of these texts, so feedObject has nothing to take; tryParse must
        // answer with an empty optional.
        EXPECT_FALSE(json::tryParse(text.toUtf8()).has_value());
    }
    // Within the parser's limit, nested content of an unreadable event is kept and written back.
    const QString kept = QStringLiteral(R"({"T":"future","x":)") + nested(200, "[", "]") + QStringLiteral("}");
    // The 200 arrays and the object around them make 201 levels, under the 256 that the parser
    // accepts.
    const Json object = json::parse(kept);
    feedObject(object);
    const VornalisEvent event = VornalisEvent::fromJsonSafe(object);
    // The comparison is with the source text and not with a dump of the object, so member order
    // and content must survive both parsing and writing.
    EXPECT_EQ(dumped(event.toJsonSafe()), kept);
    EXPECT_FALSE(event.toString().isEmpty());
}

TEST(HostileInput, NonObjectValuesAreRefusedByEveryReader)
{
    test::ScopedRecordingReporter reporter;
    for (const char* text : {"null", "0", "\"text\"", "[]", "[{}]", "true"}) {
        const Json value = json::parse(QByteArray(text));
        feedObject(value);
        EXPECT_TRUE(VornalisEvent::fromJsonSafe(value).is<UnknownEvent>());
        // A value that is no object gives an empty map here without a throw, whereas
        // RawPersoVaultContent refuses a content whose eventList is an array.
        EXPECT_TRUE(EventListSerializer::fromJson(value).empty());
    }
}

} // namespace
