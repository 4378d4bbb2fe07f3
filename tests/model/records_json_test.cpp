/*
 * Pins the JSON form of the model's records: which keys are written and in what order, and how
 * each reader treats missing, null or mistyped values. A table of texts goes through a read, write
 * and read-again check, while the later tests feed small texts to one reader and look at the
 * resulting field or exception. Strictness differs between records, so an expectation must come
 * from the reader under test and not from a similar one: 3.0 is accepted as the next vault index
 * but refused as an event index. The tests share helpers but no state, so they can run in any
 * order.
 */
#include "business_logic/external_models/app_info_records.h"
#include "business_logic/external_models/authorized_socket_client.h"
#include "business_logic/external_models/connector_records.h"
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/perso_vault_content.h"
#include "business_logic/external_models/pro_server_records.h"
#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/external_models/vault_list.h"
#include "model_test_util.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vornalis;
using vornalis::test::dumped;
using vornalis::test::failureOf;
using vornalis::test::parsed;

namespace {

// Reads `text`, writes the record back and reads that again: the text must come out exactly and
// the second record must equal the first.
template <class R, class Read, class Write>
std::function<void(const char*)> roundTrip(Read read, Write write)
{
    // The lambda keeps its own copies of both converters, because the returned function is called
    // after this function's parameters are gone.
    return [read, write](const char* text) {
        const R first = read(parsed(text));
        const Json written = write(first);
        // The comparison is on text, so key order, number form and the difference between a null
        // and an absent key all count.
        EXPECT_EQ(dumped(written), QString::fromUtf8(text));
        // The two records were built by separate reads, so this also needs operator== to go by
        // content, including inside lists and optional members.
        EXPECT_TRUE(read(written) == first);
    };
}

// Shorthand for records that carry their own fromJson and toJson. Records with other names for the
// pair, such as fromMap and toMap, or with a separate converter class, pass two lambdas to the
// overload above.
template <class R>
std::function<void(const char*)> roundTrip()
{
    return roundTrip<R>([](const Json& j) { return R::fromJson(j); }, [](const R& r) { return r.toJson(); });
}

// One row of the table. The std::function hides the record type, which lets rows for unrelated
// records sit in one array.
struct GoldenCase {
    const char* name;
    std::function<void(const char*)> check;
    // Serves as both input and expected output, so it must be written the way the writer does it:
    // same key order, no spaces, and nulls spelled out where the writer emits them.
    const char* json;
};

// A row fits here only if reading and writing lose nothing. Texts that a reader accepts but that
// come out differently, such as a null flag written back as false, belong in the tests further
// down.
TEST(RecordsGolden, EveryRecordWritesExactlyWhatItReads)
{
    // Some rows pin a form rather than a record. The two cards show a UTC date with three decimals
    // and a "Z", and a local date with six decimals and no suffix. The compact one-time code
    // leaves out parts that are not set, while the account writes "note":null. The shared vault
    // content carries an entry tagged "future" through unchanged.
    const GoldenCase cases[] = {
        {"InternetAccountDTO", roundTrip<InternetAccountDTO>(),
         R"({"id":"1_2","parentID":"0_0","name":"Mail","urls":["https://a","b"],"login":"me","password":"pw","note":"n","totpV2":{"s":"S","a":"SHA1","d":6,"p":30}})"},
        {"InternetAccountDTO without note or TOTP", roundTrip<InternetAccountDTO>(),
         R"({"id":"1","parentID":"0_0","name":"","urls":[],"login":"","password":"","note":null,"totpV2":null})"},
        {"SecureCodeDTO", roundTrip<SecureCodeDTO>(),
         R"({"id":"1_3","parentID":"1_1","name":"Door","code":"1234","note":null})"},
        {"CreditCardDTO", roundTrip<CreditCardDTO>(),
         R"({"id":"1_4","cardTitle":"Visa","cardNumber":"4111","nameOnCard":"A B","expiryDate":"2027-05-31T00:00:00.000Z","postalCode":"75001","cvv":null})"},
        {"CreditCardDTO local", roundTrip<CreditCardDTO>(),
         R"({"id":"1_4","cardTitle":"Visa","cardNumber":"4111","nameOnCard":"A B","expiryDate":"2027-05-31T00:00:00.000001","postalCode":"75001","cvv":"123"})"},
        {"IbanDTO", roundTrip<IbanDTO>(),
         R"({"id":"3","ibanTitle":"t","ibanNumber":"FR76","bic":"B","holderName":"H"})"},
        {"ConnectorAccountDTO", roundTrip<ConnectorAccountDTO>(),
         R"({"id":"1_6","parentID":"0_0","name":"n","url":"u","login":"l","password":"p","note":null,"accountData":[{"type":"email","key":"k","value":{"address":"a@b"}}]})"},
        {"FolderDTO", roundTrip<FolderDTO>(), R"({"id":"1_7","name":"Work","parentID":"0_0","isSharedVault":true})"},
        {"PasswordHistoryEntry", roundTrip<PasswordHistoryEntry>(),
         R"({"elementID":"1_2","password":"old","date":"2024-01-02T03:04:05.006"})"},
        {"TotpUrlDescriptor",
         roundTrip<TotpUrlDescriptor>([](const Json& j) { return TotpDescriptorConverter::fromJson(j); },
                                      [](const TotpUrlDescriptor& t) { return TotpDescriptorConverter::toJson(t); }),
         R"({"s":"S","d":8})"},
        {"PersistableVaultList", roundTrip<PersistableVaultList>(),
         R"({"nextVaultIndex":4,"persoVaultList":[{"index":1,"name":"Home"},{"index":3,"name":"Work"}],"proVaultList":[{"index":2,"deviceId":"dev","email":"a@b.c","config":{"bankName":"Org","preventUpdatePopup":null},"serverUrl":"https://org","deviceMetadata":{"deviceName":"pc","osNameAndVersion":"Linux 6","osVersion":"Linux 6","appVersion":"1.2.3","installType":"msi"}}]})"},
        {"PersoVaultMetadata", roundTrip<PersoVaultMetadata>(),
         R"({"currentDeviceIndex":2,"syncID":null,"syncAuthCode":"a","syncKey":"k","lastElementIndex":-1})"},
        {"RawPersoSharedVaultContent", roundTrip<RawPersoSharedVaultContent>(),
         R"({"eventList":{"1":{"name":"SV","T":"sharedVaultEditName"},"2":{"T":"future"}},"eventQueue":[{"idx":2,"T":"sharedVaultRemoveRecipient"}],"lastElementIndex":4})"},
        {"ProSharedVaultRemoteData", roundTrip<ProSharedVaultRemoteData>(),
         R"({"id":12,"name":"Team","isManager":false,"encryptedData":"d","encryptedKey":"k","lastUpdatedAt":"2024-01-01 10:00:00"})"},
        {"DevicePasswordBackupPublicKey", roundTrip<DevicePasswordBackupPublicKey>(),
         R"({"deviceId":"d","publicKey":"pk"})"},
        {"TrustedContactMessage sharedVault", roundTrip<TrustedContactMessage>(),
         R"({"serverSharedVaultID":"sv","sharedVaultSecret":"s","T":"sharedVault"})"},
        {"TrustedContactMessage dataBackup", roundTrip<TrustedContactMessage>(), R"({"T":"dataBackup"})"},
        {"TrustedContactMessage dropDataBackup", roundTrip<TrustedContactMessage>(), R"({"T":"dropDataBackup"})"},
        {"TrustedContactMessage masterPasswordBackup", roundTrip<TrustedContactMessage>(),
         R"({"passwordBackupKey":"k","T":"masterPasswordBackup"})"},
        {"TrustedContactMessage dropMasterPasswordBackup", roundTrip<TrustedContactMessage>(),
         R"({"T":"dropMasterPasswordBackup"})"},
        {"DataBackupToEncrypt", roundTrip<DataBackupToEncrypt>(), R"({"syncKey":"k","authCode":"a"})"},
        {"DataBackupToRestore", roundTrip<DataBackupToRestore>(),
         R"({"contactSyncID":"c","encryptedDataBackup":"[\"x\"]"})"},
        {"EmergencyMessageDto", roundTrip<EmergencyMessageDto>(),
         R"({"publishDate":"2024-01-01","maxDate":null,"minVersion":"1.0","maxVersion":null,"hideAndroid":true,"hideWindows":false,"hideIOS":null,"hideMacOS":null,"hideLinux":null,"link":null,"fr":"Bonjour","en":null})"},
        {"SharedFieldStructure",
         roundTrip<SharedFieldStructure>([](const Json& j) { return SharedFieldStructure::fromMap(j); },
                                         [](const SharedFieldStructure& s) { return s.toMap(); }),
         R"({"type":"email","key":"mail","value":{"address":"a@b"}})"},
        {"ButtonFieldDeclaration", roundTrip<ButtonFieldDeclaration>(),
         R"({"type":"newsletterConsent","key":"nl","mandatory":null})"},
        {"WebsiteConfig", roundTrip<WebsiteConfig>(), R"({"name":"Site","url":"https://s"})"},
        {"AuthorizedSocketClient",
         roundTrip<AuthorizedSocketClient>([](const Json& j) { return AuthorizedSocketClient::fromMap(j); },
                                           [](const AuthorizedSocketClient& c) { return c.toMap(); }),
         R"({"authorizationId":"a","secretKeyBase64":"k==","name":"Firefox","creationDate":"2024-01-01T10:00:00.000","authorizerVaultIndex":2})"},
    };
    for (const auto& c : cases) {
        // The checks sit in one shared lambda, so a failure's own location would not tell which
        // row it came from; the trace adds the name.
        SCOPED_TRACE(c.name);
        c.check(c.json);
    }
}

TEST(RecordsGolden, WriteOnlyRecords)
{
    // A temporary id of 0 is a real value and must be written as 0, not left out as if it were
    // unset.
    EXPECT_EQ(dumped(EncryptedEventQueueItem{0, "e"}.toJson()), QStringLiteral(R"({"tempId":0,"encryptedData":"e"})"));
    EXPECT_EQ(dumped(EncryptedEvent{7, "e"}.toJson()), QStringLiteral(R"({"eventIndex":7,"encryptedData":"e"})"));
    EXPECT_EQ(dumped(ProPasswordBackup{"p", "d"}.toJson()),
              QStringLiteral(R"({"encryptedPassword":"p","deviceId":"d"})"));
    // The four texts differ from one another, so two swapped fields would show up in the output.
    const TrustedContactData invitation{"key", "Alice", "rel", "srv"};
    EXPECT_EQ(
        dumped(invitation.toJson()),
        QStringLiteral(R"({"secretKey":"key","name":"Alice","contactRelationshipID":"rel","serverVaultId":"srv"})"));
    // The reader looks for "serverVaultID": what the writer wrote comes back without it.
    EXPECT_EQ(TrustedContactData::fromJson(invitation.toJson()),
              (TrustedContactData{"key", "Alice", "rel", std::nullopt}));
    EXPECT_EQ(TrustedContactData::fromJson(
                  parsed(R"({"secretKey":"k","name":"n","contactRelationshipID":"r","serverVaultID":"v"})"))
                  .serverVaultID,
              QStringLiteral("v"));
    AuthorizedSocketClient client{"id", "secret", "Chrome", DateTime::fromParts(2024, 1, 1), 3};
    // Same layout as the full map, minus the "secretKeyBase64" member; the remaining keys keep
    // their order.
    EXPECT_EQ(
        dumped(client.toMapWithoutSecret()),
        QStringLiteral(
            R"({"authorizationId":"id","name":"Chrome","creationDate":"2024-01-01T00:00:00.000","authorizerVaultIndex":3})"));
    // The secret comes in as the second argument here, so the map without it plus the separately
    // held secret give back an equal client.
    EXPECT_EQ(AuthorizedSocketClient::fromMap(client.toMapWithoutSecret(), QStringLiteral("secret")), client);
    // The text form leaves the secret out. The check works because the word "secret" occurs in no
    // other value given to this client.
    EXPECT_FALSE(client.toString().contains(QStringLiteral("secret")));
    // The first three arguments are joined with dashes in the order given; the date does not
    // appear in the code.
    EXPECT_EQ(PhysicalDataTransferDTO("42", "AbCdEfGh", "12345678", DateTime()).physicalTransferCodes,
              QStringLiteral("42-AbCdEfGh-12345678"));
}

// Covers input that is accepted although keys are absent, null or from an older format, and the
// value that then takes their place.
TEST(RecordsReading, LenientAndDefaultedKeys)
{
    EXPECT_FALSE(FolderDTO::fromJson(parsed(R"({"id":"1","name":"n","parentID":"0_0"})")).isSharedVault);
    // Null and absent both read as false, but the flag is written as false, so the output differs
    // from the input.
    EXPECT_EQ(
        dumped(FolderDTO::fromJson(parsed(R"({"id":"1","name":"n","parentID":"0_0","isSharedVault":null})")).toJson()),
        QStringLiteral(R"({"id":"1","name":"n","parentID":"0_0","isSharedVault":false})"));

    // Only the older "osVersion" key is given. Its value fills osNameAndVersion, and writing then
    // puts that value under both keys, so "Win 10" appears twice in the text below.
    const auto older =
        ProVaultDeviceMetadata::fromJson(parsed(R"({"deviceName":"pc","osVersion":"Win 10","appVersion":"1"})"));
    EXPECT_EQ(older.osNameAndVersion, QStringLiteral("Win 10"));
    EXPECT_EQ(older.installType, InstallType::store);
    EXPECT_EQ(
        dumped(older.toJson()),
        QStringLiteral(
            R"({"deviceName":"pc","osNameAndVersion":"Win 10","osVersion":"Win 10","appVersion":"1","installType":"store"})"));
    // With neither key present the metadata falls back to an empty text, while the device record
    // further down refuses the same situation.
    EXPECT_EQ(ProVaultDeviceMetadata::fromJson(parsed(R"({"deviceName":"pc","appVersion":"1"})")).osNameAndVersion,
              QString());
    // Only the exact text "store" or a null gives store. Other texts give msi, including the empty
    // one and "Store" with a capital, so the match must stay case-sensitive and must not fail on
    // an unknown text.
    const struct {
        const char* json;
        InstallType expected;
    } installTypes[] = {{R"("store")", InstallType::store},
                        {"null", InstallType::store},
                        {R"("msi")", InstallType::msi},
                        {R"("")", InstallType::msi},
                        {R"("Store")", InstallType::msi}};
    for (const auto& c : installTypes) {
        // Each row holds a JSON fragment with its own quotes, which lets one row insert a bare
        // null. For "null" the object ends in `"installType":null}`. The temporary string lives
        // until the call has finished, so its c_str() stays valid.
        const Json object =
            parsed((std::string(R"({"deviceName":"pc","appVersion":"1","installType":)") + c.json + "}").c_str());
        EXPECT_EQ(ProVaultDeviceMetadata::fromJson(object).installType, c.expected) << c.json;
    }
    // An absent key gives the same result as the null row above.
    EXPECT_EQ(ProVaultDeviceMetadata::fromJson(parsed(R"({"deviceName":"pc","appVersion":"1"})")).installType,
              InstallType::store);
    // This reader takes 3.0 as the whole number 3. Several server replies tested below refuse the
    // same spelling.
    EXPECT_EQ(PersistableVaultList::fromJson(parsed(R"({"nextVaultIndex":3.0,"persoVaultList":[],"proVaultList":[]})"))
                  .nextVaultIndex,
              3);

    const auto config = ProConfigResponse::fromJson(parsed(R"({"bankName":"Org"})"));
    EXPECT_EQ(config, (ProConfigResponse{"Org", std::nullopt, false}));

    // Older servers: no "osFamily" (the device type stands for it) and "osVersion".
    const auto device = ProAuthorizedDevice::fromMap(parsed(
        R"({"deviceName":"pc","deviceId":"d","createdAt":"2024-01-01T00:00:00Z","deviceType":"PC","osVersion":"10","appVersion":"1"})"));
    EXPECT_EQ(device.osFamily, QStringLiteral("PC"));
    EXPECT_EQ(device.osNameAndVersion, QStringLiteral("10"));
    EXPECT_EQ(device.installType, InstallType::store);
    // No operating system version under either key: the device record throws instead of using an
    // empty text.
    EXPECT_THROW(
        ProAuthorizedDevice::fromMap(parsed(
            R"({"deviceName":"pc","deviceId":"d","createdAt":"2024-01-01","osFamily":"linux","appVersion":"1"})")),
        JsonTypeError);
    // The fallback runs one way. A missing "osFamily" takes the device type, but a missing
    // "deviceType" stays empty even though "osFamily" is there.
    EXPECT_EQ(
        ProAuthorizedDevice::fromMap(
            parsed(
                R"({"deviceName":"pc","deviceId":"d","createdAt":"2024-01-01","osFamily":"linux","osNameAndVersion":"6","appVersion":"1"})"))
            .deviceType,
        QString());

    // This reader takes the text itself rather than a parsed object, and a missing "userData"
    // counts as an empty list.
    EXPECT_TRUE(ImportedAccountData::fromJson(QStringLiteral(R"({"userId":"u"})")).userData.isEmpty());
    const auto imported =
        ImportedAccountData::fromJson(QStringLiteral(R"({"userId":"u","userData":[{"type":"iban","key":"k"}]})"));
    // An entry without a "value" is kept and holds a JSON null; it does not make the read fail.
    EXPECT_TRUE(imported.userData[0].value.json().is_null());
}

// Both records take the operating system from "osNameAndVersion", else from the older "osVersion".
// Either key may be missing or null, but a present value must be a text, used or not.
TEST(RecordsReading, OperatingSystemKeysMustBeTextsWhenPresent)
{
    const struct {
        // Members to splice into both objects, without a leading comma or closing brace.
        const char* members;
        const char* metadataOs; // nullptr: the read fails on `badKey`
        // Kept apart from the metadata column because the two readers part ways in the last row,
        // where both keys are null: the metadata gives an empty text and the device fails.
        const char* deviceOs;
        // One column is enough for both readers, because in the rows where both fail they fail on
        // the same key.
        const char* badKey;
    } cases[] = {
        {R"("osNameAndVersion":"A","osVersion":"B")", "A", "A", nullptr},
        {R"("osNameAndVersion":"A","osVersion":null)", "A", "A", nullptr},
        {R"("osNameAndVersion":null,"osVersion":"B")", "B", "B", nullptr},
        {R"("osVersion":"B")", "B", "B", nullptr},
        {R"("osNameAndVersion":"A","osVersion":7)", nullptr, nullptr, "osVersion"},
        {R"("osNameAndVersion":"A","osVersion":["B"])", nullptr, nullptr, "osVersion"},
        {R"("osVersion":false)", nullptr, nullptr, "osVersion"},
        {R"("osNameAndVersion":{"v":"A"},"osVersion":"B")", nullptr, nullptr, "osNameAndVersion"},
        {R"("osNameAndVersion":null,"osVersion":null)", "", nullptr, "osVersion"}, // a device needs one
    };
    // Turns a failed read into the name of the offending key so that it can be compared. Another
    // kind of exception is not caught and fails the test.
    const auto keyOfFailure = [](const auto& read) {
        try {
            read();
        } catch (const JsonTypeError& e) {
            return e.key();
        }
        // A text that matches no key, so a read that wrongly succeeds shows up as a mismatch
        // instead of passing unnoticed.
        return QStringLiteral("no failure");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        // The leading comma joins the fragment to the fixed members of either object, so a row's
        // fragment must not be empty or the JSON would be invalid.
        const std::string members = std::string(",") + c.members + "}";
        const Json metadata = parsed((R"({"deviceName":"pc","appVersion":"1")" + members).c_str());
        const Json device = parsed(
            (R"({"deviceName":"pc","deviceId":"d","createdAt":"2024-01-01T00:00:00Z","deviceType":"PC","appVersion":"1")"
             + members)
                .c_str());
        // Tests the pointer and not the text, because an empty text is a genuine expectation: the
        // row with two nulls expects "" here and nullptr for the device.
        if (c.metadataOs) {
            EXPECT_EQ(ProVaultDeviceMetadata::fromJson(metadata).osNameAndVersion, QString::fromUtf8(c.metadataOs));
        } else {
            EXPECT_EQ(keyOfFailure([&] { ProVaultDeviceMetadata::fromJson(metadata); }), QString::fromUtf8(c.badKey));
        }
        if (c.deviceOs) {
            EXPECT_EQ(ProAuthorizedDevice::fromMap(device).osNameAndVersion, QString::fromUtf8(c.deviceOs));
        } else {
            EXPECT_EQ(keyOfFailure([&] { ProAuthorizedDevice::fromMap(device); }), QString::fromUtf8(c.badKey));
        }
    }
}

// Server replies are read more strictly than the local records above: indices must be written as
// integers, and a date must be present and readable even when the result does not use it.
TEST(RecordsReading, ServerRepliesRequireIntegersAndDates)
{
    const auto events = PersoVaultEventsResponse::fromJson(QStringLiteral(
        R"({"events":[{"eventIndex":3,"encryptedData":"x","createdAt":"2024-01-01T00:00:00Z"}],"otherDevicesMissingEventIds":[1,2]})"));
    // The expected event is built from the index and the payload alone, yet "createdAt" is still
    // checked, as two of the failing rows below show.
    EXPECT_EQ(events.events, (QList<ServerEventResponse>{{3, "x"}}));
    EXPECT_EQ(events.otherDevicesMissingEventIndices, (std::vector<std::int64_t>{1, 2}));
    const auto empty =
        PersoVaultEventsResponse::fromJson(QStringLiteral(R"({"events":[],"otherDevicesMissingEventIds":[]})"));
    EXPECT_TRUE(empty.events.isEmpty());
    // Each row spoils one thing in an otherwise good reply: a text or a fraction among the missing
    // ids, an unreadable date, an index written as 3.0, no date, and no "events" list.
    const char* failing[] = {
        R"({"events":[],"otherDevicesMissingEventIds":["1"]})",
        R"({"events":[],"otherDevicesMissingEventIds":[1.5]})",
        R"({"events":[{"eventIndex":3,"encryptedData":"x","createdAt":"yesterday"}],"otherDevicesMissingEventIds":[]})",
        R"({"events":[{"eventIndex":3.0,"encryptedData":"x","createdAt":"2024-01-01"}],"otherDevicesMissingEventIds":[]})",
        R"({"events":[{"eventIndex":3,"encryptedData":"x"}],"otherDevicesMissingEventIds":[]})",
        R"({"otherDevicesMissingEventIds":[]})",
    };
    for (const char* text : failing) {
        // The exception type is left open because the rows mix mistyped values, missing keys and
        // an unreadable date.
        EXPECT_ANY_THROW(PersoVaultEventsResponse::fromJson(QString::fromUtf8(text))) << text;
    }
    const auto status = DeviceSyncStatusResponse::fromMap(parsed(
        R"({"deviceIndex":2,"appVersion":"1","lastEventIndex":40,"missingEventIndices":[3],"createdAt":"2024-01-01","activeAt":"2024-02-01T10:00:00Z"})"));
    EXPECT_EQ(status.missingEventIndices, std::vector<std::int64_t>{3});
    // The "Z" suffix marks the date as UTC, and that mark must survive the read.
    EXPECT_TRUE(status.activeAt.isUtc());
    EXPECT_EQ(TrustedContactInvitationResponse::fromMap(
                  parsed(R"({"invitationId":"i","expirationDate":"2024-01-01T00:00:00Z"})"))
                  .invitationId,
              QStringLiteral("i"));
    EXPECT_EQ(
        PhysicalDataTransferServerMetadata::fromJson(QStringLiteral(R"({"syncId":"s","expirationDate":"2024-01-01"})"))
            .syncId,
        QStringLiteral("s"));

    const auto data = ProDataResponse::fromMap(parsed(
        R"({"encryptedData":"e","lastUpdatedAt":"t","sharedVaults":[{"id":1,"name":"n","isManager":true,"encryptedData":"d","encryptedKey":"k","lastUpdatedAt":"u"}],"allowedToExport":true,"allowedOffline":false,"needsPasswordBackup":true})"));
    EXPECT_EQ(data.sharedVaults.size(), 1);
    EXPECT_TRUE(data.needsPasswordBackup);
    // The last flag is required: leaving it out throws instead of reading as false, unlike
    // "isSharedVault" in a folder.
    EXPECT_THROW(
        ProDataResponse::fromMap(parsed(
            R"({"encryptedData":"e","lastUpdatedAt":"t","sharedVaults":[],"allowedToExport":true,"allowedOffline":false})")),
        JsonTypeError);
    EXPECT_EQ(ProSharedVaultRecipientWithEmail::fromMap(parsed(R"({"id":4,"email":"e","isManager":false})")),
              (ProSharedVaultRecipientWithEmail{4, "e", false}));
    // A number inside quotes is not converted, so "4" is refused as an id.
    EXPECT_THROW(ProSharedVaultRecipientWithPublicKey::fromMap(parsed(R"({"id":"4","publicKey":"p"})")), JsonTypeError);

    const auto response =
        EmergencyMessageResponseDto::fromJson(parsed(R"({"emergencyMessageCheckFrequencyMinutes":30})"));
    // A reply without a message is normal and gives an empty optional; the interval still reads.
    EXPECT_FALSE(response.emergencyMessageDto.has_value());
    EXPECT_EQ(response.emergencyMessageCheckFrequencyInMinutes, 30.0);
    // The interval is compared as a floating-point value above, yet the reader takes only whole
    // minutes: 30 gives 30.0, and 30.5 throws.
    EXPECT_THROW(EmergencyMessageResponseDto::fromJson(parsed(R"({"emergencyMessageCheckFrequencyMinutes":30.5})")),
                 JsonTypeError);
    // The trailing ".0" is what makes this fail: an authorizer index must be written as an
    // integer.
    EXPECT_THROW(
        AuthorizedSocketClient::fromMap(parsed(
            R"({"authorizationId":"a","secretKeyBase64":"k","name":"n","creationDate":"2024-01-01","authorizerVaultIndex":2.0})")),
        JsonTypeError);
}

TEST(RecordsReading, AppInformationAndEmergencyMessages)
{
    // The two texts differ in three ways that must not matter: a null "linux" against none, a
    // different version for the unrecognized platform "tv", and 360 against 360.0.
    const auto a = AppVersionInformationsDto::fromJson(parsed(
        R"({"minimumAllowedAppVersion":"1.0","mostRecentVersionByPlatform":{"windows":"2.0","linux":null,"tv":"9"},"appVersionCheckIntervalInMinutes":360})"));
    const auto b = AppVersionInformationsDto::fromJson(parsed(
        R"({"minimumAllowedAppVersion":"1.0","mostRecentVersionByPlatform":{"windows":"2.0","tv":"10"},"appVersionCheckIntervalInMinutes":360.0})"));
    EXPECT_EQ(a, b);
    auto c = b;
    // A platform the record does know takes part in the comparison, so adding one to the copy
    // breaks equality.
    c.mostRecentVersionByPlatform[QStringLiteral("android")] = QStringLiteral("3");
    EXPECT_NE(a, c);

    // An empty object is a valid message. Both language entries still exist, French first, with
    // empty texts; the dates, versions and link stay unset, and the hide flags become false.
    const auto empty = EmergencyMessage::fromDTO(EmergencyMessageDto::fromJson(parsed("{}")));
    EXPECT_EQ(empty.texts, (QList<std::pair<QString, QString>>{{"fr", ""}, {"en", ""}}));
    EXPECT_FALSE(empty.publishDate || empty.maxDate || empty.minVersion || empty.maxVersion || empty.link);
    EXPECT_FALSE(empty.hideAndroid || empty.hideIOS || empty.hideMacOS || empty.hideWindows || empty.hideLinux);

    const char* reply =
        R"({"emergencyMessage":{"publishDate":"2024-01-01T00:00:00Z","fr":"Alerte","en":"Alert","hideWindows":true},"emergencyMessageCheckFrequencyMinutes":60})";
    // The reply is read twice so that equality is tested between two independent objects.
    const auto first = EmergencyMessageWithCheckInterval::fromDTO(EmergencyMessageResponseDto::fromJson(parsed(reply)));
    const auto second =
        EmergencyMessageWithCheckInterval::fromDTO(EmergencyMessageResponseDto::fromJson(parsed(reply)));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.emergencyMessage->text(QStringLiteral("en")), QStringLiteral("Alert"));
    auto other = *first.emergencyMessage;
    // The reply sets this flag to true, so clearing it is a real change, and the only one between
    // the two messages.
    other.hideWindows = false;
    EXPECT_NE(*first.emergencyMessage, other);
    // The transfer object holds the date as text, and parsing happens in fromDTO, which is why a
    // bad date surfaces here as a date error and not as a JSON type error.
    EXPECT_THROW(EmergencyMessage::fromDTO(EmergencyMessageDto{.publishDate = "soon"}), DateFormatError);
    EXPECT_THROW(EmergencyMessageDto::fromJson(parsed(R"({"hideLinux":"yes"})")), JsonTypeError);
}

TEST(RecordsReading, ConnectorNamesMatchExactly)
{
    EXPECT_EQ(fieldFromString(QStringLiteral("dateOfBirth")), RequestableField::dateOfBirth);
    EXPECT_EQ(deletionStatusFromString(QStringLiteral("DONE")), DeletionStatus::done);
    // Matching must not fold case: the field names are in camel case and the deletion status is in
    // capitals, so "DateOfBirth" and "done" both miss by case alone. The message quotes the text
    // as received.
    EXPECT_EQ(failureOf([] { fieldFromString(QStringLiteral("DateOfBirth")); }),
              QStringLiteral("Value DateOfBirth not managed"));
    EXPECT_EQ(failureOf([] { deletionStatusFromString(QStringLiteral("done")); }),
              QStringLiteral("Value done not managed"));
    const auto config = ButtonConfig::fromJson(QStringLiteral(
        R"({"fields":[{"type":"email","key":"e","mandatory":true},{"type":"iban","key":"i"}],"generalConfigVersion":"3"})"));
    EXPECT_EQ(config.fields.size(), 2);
    // The second field has no "mandatory" key, which is accepted; the first one keeps its explicit
    // true.
    EXPECT_EQ(config.fields[0].mandatory, true);
    EXPECT_FALSE(config.forceFormDisplay.has_value());
    // One unknown field type rejects the whole configuration; the field is not skipped.
    EXPECT_THROW(ButtonConfig::fromJson(
                     QStringLiteral(R"({"fields":[{"type":"shoeSize","key":"s"}],"generalConfigVersion":"3"})")),
                 ValueNotManagedException);
}

TEST(RecordsReading, TotpDescriptorFromLinksAndCompactForm)
{
    const auto fromUri = TotpUrlDescriptor::fromValidatedUri(
        QUrl(QStringLiteral("otpauth://totp/me?secret=JBSW&period=30&algorithm=SHA512")));
    // The link names no digit count, and it stays unset rather than receiving a default, so a
    // later write can leave it out.
    EXPECT_EQ(fromUri, (TotpUrlDescriptor{"JBSW", "SHA512", std::nullopt, 30}));
    // A digit count that is not a number is a format error of the link, separate from the JSON
    // type errors used for the compact form.
    EXPECT_THROW(TotpUrlDescriptor::fromValidatedUri(QUrl(QStringLiteral("otpauth://totp/me?secret=J&digits=six"))),
                 ModelFormatError);
    // Parts that are not set are left out of the compact form altogether, not written as null.
    EXPECT_EQ(dumped(TotpDescriptorConverter::toJson(TotpUrlDescriptor::fromSecret("S"))),
              QStringLiteral(R"({"s":"S"})"));
    EXPECT_EQ(TotpDescriptorConverter::fromJson(parsed(R"({"s":"S","d":8})")),
              (TotpUrlDescriptor{"S", std::nullopt, 8, std::nullopt}));
    // The compact form takes whole numbers only in integer spelling, so 30.0 is refused where 30
    // is accepted.
    EXPECT_THROW(TotpDescriptorConverter::fromJson(parsed(R"({"s":"S","p":30.0})")), JsonTypeError);
    EXPECT_THROW(InternetAccountDTO::fromJson(
                     parsed(R"({"id":"1","parentID":"0_0","name":"n","urls":[1],"login":"l","password":"p"})")),
                 JsonTypeError);
}

// Equality, hash and text form of the records have to agree on which fields count, so a new field
// needs adding to each of them.
TEST(RecordsValue, EqualityAndHashFollowEveryField)
{
    InternetAccountDTO a{"1", "0_0", "n", {"u1", "u2"}, "l", "p", std::nullopt, std::nullopt};
    InternetAccountDTO b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The same two addresses in another order make a different account: the list is compared as a
    // sequence.
    b.urls = {"u2", "u1"};
    EXPECT_NE(a, b);
    EXPECT_FALSE(InternetAccountDTO{}.hasPassword());
    // The text form names every field in key order.
    EXPECT_EQ(a.toString(),
              QStringLiteral("InternetAccountDTO(id: 1, parentID: 0_0, name: n, urls: [u1, u2], login: l, "
                             "password: p, note: null, totpV2: null)"));
    EXPECT_EQ((FolderDTO{"1", "n", "0_0", true}).toString(),
              QStringLiteral("FolderDTO(id: 1, name: n, parentID: 0_0, isSharedVault: true)"));
    EXPECT_EQ((ConnectorAccountDTO{"2", "0_0", "Shop", "u", "l", "p", "x", {}}).toString(),
              QStringLiteral("ConnectorAccountDTO(id: 2, parentID: 0_0, name: Shop, url: u, login: l, password: p, "
                             "note: x, accountData: [])"));
    // Unequal values may share a hash in general. Asking for different ones here proves that the
    // flag, the sole difference, goes into the hash.
    EXPECT_NE(qHash(FolderDTO{"1", "n", "0_0", true}), qHash(FolderDTO{"1", "n", "0_0", false}));
    CreditCardDTO card{"1", "t", "n", "o", DateTime::fromParts(2027, 5, 31), "p", std::nullopt};
    CreditCardDTO utcCard = card;
    // The instant stays the same and only the zone mark changes. The cards must still differ, even
    // on a machine whose local time is UTC.
    utcCard.expiryDate = card.expiryDate.toUtc();
    EXPECT_NE(card, utcCard);
    // These two messages carry no data, so the kind alone decides whether they are equal.
    EXPECT_EQ(TrustedContactMessage(DataBackupMessage{}), TrustedContactMessage(DataBackupMessage{}));
    EXPECT_NE(TrustedContactMessage(DataBackupMessage{}), TrustedContactMessage(DropDataBackupMessage{}));
    // Just the start is compared, which leaves the fields after serverVaultID free to change
    // without touching this test.
    EXPECT_TRUE((TrustedContactDTO{.id = "r", .name = "Bob"})
                    .toString()
                    .startsWith(QStringLiteral("TrustedContactDTO(id: r, name: Bob, serverVaultID: null")));
    // The index is carried over and the name replaced.
    EXPECT_EQ((PersoVaultPublicDescription{2, "Home"}.withName("Work")), (PersoVaultPublicDescription{2, "Work"}));
}

TEST(RecordsReading, TrustedContactMessageErrors)
{
    // The tag is known but the secret is missing, so the error is about a field's type. An unknown
    // tag, tested next, raises a format error instead.
    EXPECT_THROW(TrustedContactMessage::fromJson(parsed(R"({"serverSharedVaultID":"x","T":"sharedVault"})")),
                 JsonTypeError);
    const struct {
        const char* json;
        // How the message must show the bad tag: a text without its quotes, other values in their
        // JSON form, and an absent tag as "null".
        const char* value;
    } cases[] = {{R"({"T":"hello"})", "hello"}, {"{}", "null"}, {R"({"T":false})", "false"}};
    for (const auto& c : cases) {
        try {
            TrustedContactMessage::fromJson(parsed(c.json));
            // Reached when nothing was thrown; without it a read that succeeds would pass the
            // test.
            ADD_FAILURE() << c.json;
        } catch (const JsonFormatError& e) {
            EXPECT_EQ(e.key(), QStringLiteral("T"));
            EXPECT_EQ(e.className(), QStringLiteral("TrustedContactMessage"));
            EXPECT_EQ(e.message(), QStringLiteral("Invalid union type \"%1\"!").arg(QString::fromUtf8(c.value)));
        }
    }
    const auto message = TrustedContactMessage::fromJson(
        parsed(R"({"serverSharedVaultID":"id","sharedVaultSecret":"s","T":"sharedVault"})"));
    // Handlers are matched by position, with the shared vault first. It receives the id and the
    // secret, so "id" and "s" join to "ids"; the others return an empty text, which would expose a
    // call to the wrong one.
    const QString visited =
        message.when([](const QString& id, const QString& secret) { return id + secret; }, [] { return QString(); },
                     [] { return QString(); }, [](const QString&) { return QString(); }, [] { return QString(); });
    EXPECT_EQ(visited, QStringLiteral("ids"));
}

} // namespace
