/*
 * Checks the application's exception family: each class knows its own name, belongs to either the
 * user or the programming branch, and has a text form. A table with one row per class drives the
 * main test, which builds each exception, holds it in an exception_ptr and asks about it through
 * isA and exceptionAs. The other tests take up single classes: how absent values are shown, how
 * waiting times are rounded and which stack trace is kept.
 */
#include "business_logic/external_models/vornalis_api_response.h"
#include "business_logic/services/exceptions/exceptions.h"
#include <nlohmann/json.hpp> // connector_records.h needs the complete type

#include "business_logic/external_models/connector_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

using namespace vornalis;

namespace {

using Branch = VornalisException::Branch;

// What one class must answer. The branch is checked twice, against the value the class reports and
// against the base class it can be caught by.
struct FamilyRow {
    const char* className;
    Branch branch;
    // Builds the exception only when called, so a row holds a recipe and not a live exception.
    std::function<std::exception_ptr()> make;
    // For a class that carries data, an empty text is itself a check: the data must not appear in
    // its text.
    QString textForm; // empty: the bare class name
};

// Returns a function that builds an E from stored copies of the arguments. Since it is kept in a
// std::function, the arguments must be copyable.
template <class E, class... Args>
std::function<std::exception_ptr()> maker(Args... args)
{
    // The exception is passed as an E and not as a base class, so the pointer keeps the exact type
    // that isA looks for later.
    return [=] { return std::make_exception_ptr(E(args...)); };
}

// For classes built without arguments. The expected name is made from the class token itself, so
// the two cannot drift apart, and the empty text asks for the bare name. Classes that need
// arguments are written out as full rows.
#define SIMPLE_ROW(Name, BranchValue)                                                                                  \
    {                                                                                                                  \
#Name, Branch::BranchValue, maker < Name>(), QString()                                                         \
    }

// Rows are grouped by area, and their order has no effect on the test. A new class needs a row
// here and a higher count in the test that walks the table.
std::vector<FamilyRow> familyTable()
{
    const QUrl uri(QStringLiteral("https://api.example.com/api2/x"));
    // Text forms differ from class to class: some put a colon after the name, others only a space,
    // and several values are joined by commas, as in "returned 400, Bad Request, {}, ctx". Three
    // rows pass arguments but expect the bare name: the retry date, the contact's name and the
    // shared vault's id stay out of the text.
    return {
        // Files and import.
        SIMPLE_ROW(ReadFilesDirectoryException, Programming),
        SIMPLE_ROW(DiskFullException, User),
        SIMPLE_ROW(FolderNotWritableException, User),
        SIMPLE_ROW(CSVEmptyException, User),
        {"CSVWrongFormatException", Branch::Programming, maker<CSVWrongFormatException>(QStringLiteral("bad quote")),
         QStringLiteral("CSVWrongFormatException bad quote")},
        SIMPLE_ROW(NotKeepassFileException, User),
        SIMPLE_ROW(NothingToImportException, User),
        // HTTP and servers.
        {"HttpTransportException", Branch::User,
         maker<HttpTransportException>(QStringLiteral("POST"), uri, std::optional<QString>(QStringLiteral("timeout"))),
         QStringLiteral("HttpTransportException: POST request to https://api.example.com/api2/x threw timeout")},
        {"ServerInternalErrorException", Branch::Programming,
         maker<ServerInternalErrorException>(qint64(502), QStringLiteral("<html>"), QStringLiteral("https://s/x")),
         QStringLiteral("ServerInternalErrorException: https://s/x returned 502, <html>")},
        {"UnexpectedApiResult", Branch::Programming,
         maker<UnexpectedApiResult>(QStringLiteral("https://s/r"), qint64(400),
                                    std::optional<QString>(QStringLiteral("Bad Request")), QStringLiteral("{}"),
                                    std::optional<QString>(QStringLiteral("ctx"))),
         QStringLiteral("UnexpectedApiResult: https://s/r returned 400, Bad Request, {}, ctx")},
        SIMPLE_ROW(DeprecatedAppException, User),
        SIMPLE_ROW(TimeOutAPIException, User),
        SIMPLE_ROW(ProServerNotFoundException, Programming),
        // Cryptography.
        SIMPLE_ROW(BadCryptoFormatException, User),
        SIMPLE_ROW(DecryptionException, Programming),
        // Authentication.
        SIMPLE_ROW(WrongMasterPasswordException, User),
        {"AuthBlockedException", Branch::User, maker<AuthBlockedException>(DateTime::now().addSeconds(60)), QString()},
        SIMPLE_ROW(BadDeviceChallengeResponse, Programming),
        // Biometry.
        SIMPLE_ROW(BiometryNotUsedException, User),
        SIMPLE_ROW(BiometricCancelledByUserException, User),
        SIMPLE_ROW(BiometricFailedAuthException, User),
        SIMPLE_ROW(BiometricLockoutException, User),
        SIMPLE_ROW(BiometricSecurityUpdateRequiredException, User),
        SIMPLE_ROW(BiometricDeviseBusyException, User),
        SIMPLE_ROW(BiometricMissingDeviceException, User),
        SIMPLE_ROW(BiometricNotEnrolledException, User),
        SIMPLE_ROW(BiometricDisabledByPolicyException, User),
        {"BiometricOtherException", Branch::Programming, maker<BiometricOtherException>(QStringLiteral("0x8009")),
         QStringLiteral("BiometricOtherException 0x8009")},
        SIMPLE_ROW(BiometricOkButCorruptException, Programming),
        SIMPLE_ROW(BiometricFailedDecryptionException, Programming),
        {"BiometrySetupException", Branch::Programming, maker<BiometrySetupException>(QStringLiteral("refused")),
         QStringLiteral("BiometrySetupException refused")},
        // Personal vault.
        SIMPLE_ROW(PersoDeviceRevokedException, User),
        SIMPLE_ROW(MissingVaultSyncIdException, User),
        SIMPLE_ROW(EmptyVaultDataException, Programming),
        SIMPLE_ROW(CorruptedVaultDataException, Programming),
        SIMPLE_ROW(IncompleteServerUpdateException, Programming),
        SIMPLE_ROW(VaultLockedException, Programming),
        // Trusted contacts and backups.
        SIMPLE_ROW(PendingInvitationException, User),
        SIMPLE_ROW(RevokedContactException, User),
        SIMPLE_ROW(ContactInvitationRevokedException, User),
        SIMPLE_ROW(SelfInvitationException, User),
        {"ContactMessageDecryptionException", Branch::Programming,
         maker<ContactMessageDecryptionException>(QStringLiteral("Alice")), QString()},
        SIMPLE_ROW(NoMasterPasswordBackupForThisContact, Programming),
        SIMPLE_ROW(NoDataBackupForThisContact, Programming),
        SIMPLE_ROW(CannotDecryptBackupData, Programming),
        SIMPLE_ROW(PasswordChangeAbortedForBackupError, Programming),
        SIMPLE_ROW(PasswordBackupFailedException, Programming),
        // Shared vaults.
        SIMPLE_ROW(SharedVaultAccessRevokedException, User),
        SIMPLE_ROW(SharedVaultMissingException, User),
        SIMPLE_ROW(CannotShareAFolderAlreadyContainingASharedFolder, User),
        SIMPLE_ROW(MoveSharedVaultInsideSharedVaultException, User),
        SIMPLE_ROW(MoveFolderIntoItselfException, User),
        SIMPLE_ROW(LastManagerException, User),
        {"SharedVaultSecretKeyDecryptionError", Branch::User,
         maker<SharedVaultSecretKeyDecryptionError>(QStringLiteral("42")), QString()},
        {"UnableToDecryptProSharedVaultException", Branch::Programming,
         maker<UnableToDecryptProSharedVaultException>(qint64(42), QStringLiteral("Team")),
         QStringLiteral("UnableToDecryptProSharedVaultException 42, Team")},
        // Organisation vaults.
        SIMPLE_ROW(ProDeviceRevokedException, User),
        SIMPLE_ROW(RevokedByAdminException, User),
        {"NewEmailAddressException", Branch::User, maker<NewEmailAddressException>(QStringLiteral("new@example.com")),
         QStringLiteral("NewEmailAddressException new@example.com")},
        SIMPLE_ROW(OutdatedDataException, User),
        SIMPLE_ROW(PasswordResetRequestExpiredTokenException, User),
        SIMPLE_ROW(PasswordResetRequestBadTokenException, User),
        SIMPLE_ROW(PasswordResetRequestNotFoundException, User),
        SIMPLE_ROW(PasswordResetRequestNotYetAuthorizedException, User),
        SIMPLE_ROW(ForbiddenOperationWhenOffline, User),
        SIMPLE_ROW(DeviceKeyUnavailableException, User),
        SIMPLE_ROW(InsecureServerAddressException, User),
        {"UnknownError", Branch::Programming, maker<UnknownError>(QStringLiteral("boom")),
         QStringLiteral("UnknownError: boom")},
        // Organisation device set-up.
        SIMPLE_ROW(PendingAuthorizationException, User),
        SIMPLE_ROW(PendingAdminAuthorizationException, User),
        SIMPLE_ROW(ExpiredCodeException, User),
        SIMPLE_ROW(WrongValidationCodeException, User),
        SIMPLE_ROW(UnauthorizedOSException, User),
        SIMPLE_ROW(UnauthorizedEmailAddressException, User),
        // One-time transfers.
        SIMPLE_ROW(PhysicalTransferBadId, User),
        SIMPLE_ROW(PhysicalTransferBadCode, User),
        SIMPLE_ROW(PhysicalTransferExpired, User),
        SIMPLE_ROW(PhysicalTransferAlreadyConsumed, User),
        // Partner connectors.
        {"ConnectorAccountConnectionRefusedException", Branch::User,
         maker<ConnectorAccountConnectionRefusedException>(qint64(403)),
         QStringLiteral("ConnectorAccountConnectionRefusedException 403")},
        {"ConnectorForbiddenException", Branch::User, maker<ConnectorForbiddenException>(QStringLiteral("Not allowed")),
         QStringLiteral("ConnectorForbiddenException Not allowed")},
        {"CannotDeleteConnectorAccountException", Branch::User,
         maker<CannotDeleteConnectorAccountException>(DeletionStatus::pending),
         QStringLiteral("CannotDeleteConnectorAccountException DeletionStatus.pending")},
        {"UnsupportedUrlSchemeException", Branch::User, maker<UnsupportedUrlSchemeException>(QStringLiteral("file")),
         QStringLiteral("UnsupportedUrlSchemeException file")},
    };
}

} // namespace

// Walks the table and asks each exception for its name, branch and text. The trace names the class
// in a failure message, since the checks are the same for each row.
TEST(ExceptionFamilyTest, EveryClassHasItsNameBranchAndTextForm)
{
    const auto table = familyTable();
    std::set<QString> names;
    for (const FamilyRow& row : table) {
        SCOPED_TRACE(row.className);
        // Held for the whole pass, because the pointer taken from it on the next line refers to
        // the exception it keeps alive.
        const std::exception_ptr error = row.make();
        const VornalisException* e = exceptionAs<VornalisException>(error);
        // This stops the test rather than just noting a failure, as the lines below go through the
        // pointer.
        ASSERT_NE(e, nullptr);
        const QString name = QString::fromLatin1(row.className);
        EXPECT_EQ(e->className(), name);
        EXPECT_EQ(e->branch(), row.branch);
        // Checked together with the next line, this shows that an exception is in exactly one
        // branch: for a User row the first test must be true and the second false.
        EXPECT_EQ(isA<UserException>(error), row.branch == Branch::User);
        EXPECT_EQ(isA<ProgrammingError>(error), row.branch == Branch::Programming);
        // Without a text form of its own, a class shows exactly its name.
        EXPECT_EQ(e->toString(), row.textForm.isEmpty() ? name : row.textForm);
        // what() gives the same text as toString(), encoded as UTF-8, so a handler that knows only
        // std::exception sees the full message.
        EXPECT_STREQ(e->what(), e->toString().toUtf8().constData());
        names.insert(name);
    }
    // The number is kept by hand. It guards against a row lost by accident, and the set of names
    // below guards against one entered twice.
    EXPECT_EQ(table.size(), 81u);
    EXPECT_EQ(names.size(), table.size()); // no class listed twice
}

TEST(ExceptionFamilyTest, MembershipTestsTellTheExactClassAndTheBranch)
{
    // A transport failure answers yes at each level it derives from: the family, its branch and
    // its own class. It answers no for the other branch and for a sibling class.
    const auto transport = std::make_exception_ptr(
        HttpTransportException(QStringLiteral("GET"), QUrl(QStringLiteral("https://a.example")), QStringLiteral("x")));
    EXPECT_TRUE(isA<VornalisException>(transport));
    EXPECT_TRUE(isA<UserException>(transport)); // transport failures are never sent to the reporter
    EXPECT_FALSE(isA<ProgrammingError>(transport));
    EXPECT_TRUE(isA<HttpTransportException>(transport));
    EXPECT_FALSE(isA<ServerInternalErrorException>(transport));

    // Empty texts are accepted here; only the status code is read back.
    const auto server = std::make_exception_ptr(ServerInternalErrorException(500, QString(), QString()));
    EXPECT_TRUE(isA<ProgrammingError>(server));
    EXPECT_EQ(exceptionAs<ServerInternalErrorException>(server)->statusCode(), 500);

    // An exception from outside the family is neither matched nor converted: isA says false and
    // exceptionAs gives a null pointer, so callers must test the pointer before using it.
    const auto foreign = std::make_exception_ptr(std::runtime_error("not ours"));
    EXPECT_FALSE(isA<VornalisException>(foreign));
    EXPECT_EQ(exceptionAs<VornalisException>(foreign), nullptr);
    // An empty exception_ptr is a valid question with the answer false. Rethrowing it to look
    // inside would be undefined behaviour.
    EXPECT_FALSE(isA<VornalisException>(std::exception_ptr()));

    // Catching by branch works across the family.
    try {
        throw PhysicalTransferExpired();
    } catch (const UserException& e) {
        // Caught by reference, the object keeps its own class, so the name is that of the thrown
        // class and not of the branch.
        EXPECT_EQ(e.className(), QStringLiteral("PhysicalTransferExpired"));
    }
}

TEST(ExceptionFamilyTest, DeletionStatusIsShownByItsValueName)
{
    // The status can be read in three ways: as the enum value, as the bare name "canceled", and
    // inside the text with the enum's name in front of it.
    const CannotDeleteConnectorAccountException e(DeletionStatus::canceled);
    EXPECT_EQ(e.deletionStatus(), DeletionStatus::canceled);
    EXPECT_EQ(e.deletionStatusValueName(), QStringLiteral("canceled"));
    EXPECT_EQ(e.toString(), QStringLiteral("CannotDeleteConnectorAccountException DeletionStatus.canceled"));
}

TEST(ExceptionFamilyTest, AbsentValuesAreShownAsNull)
{
    // Built without a message, these still print the place where it would go, so "null" in a log
    // means no message was given, which differs from an empty one.
    EXPECT_EQ(BiometrySetupException().toString(), QStringLiteral("BiometrySetupException null"));
    EXPECT_EQ(UnknownError().toString(), QStringLiteral("UnknownError: null"));
    // The cause is optional: nullopt ends the text with "threw null", while the method and address
    // are still shown.
    EXPECT_EQ(HttpTransportException(QStringLiteral("GET"), QUrl(QStringLiteral("https://a.example/p")), std::nullopt)
                  .toString(),
              QStringLiteral("HttpTransportException: GET request to https://a.example/p threw null"));
}

TEST(ExceptionFamilyTest, UnexpectedApiResultFromResponse)
{
    // Stands in for a server's answer; fromResponse takes the address, status, reason phrase and
    // body from it, so callers need not copy them one by one.
    VornalisApiResponse response;
    response.url = QStringLiteral("https://api.example.com/api2/get-vault-sync-id");
    response.statusCode = 409;
    response.reasonPhrase = QStringLiteral("Conflict");
    response.body = QStringLiteral(R"({"error":"strange"})");

    // A context left out stays absent in context() but is printed as "-", unlike an absent reason
    // phrase, which is printed as "null". The body goes into the text as it came, with its quotes
    // unescaped.
    const auto withoutContext = UnexpectedApiResult::fromResponse(response);
    EXPECT_EQ(withoutContext.url(), response.url);
    EXPECT_EQ(withoutContext.statusCode(), 409);
    EXPECT_EQ(withoutContext.reasonPhrase(), response.reasonPhrase);
    EXPECT_EQ(withoutContext.body(), response.body);
    EXPECT_EQ(withoutContext.context(), std::nullopt);
    EXPECT_EQ(withoutContext.toString(),
              QStringLiteral("UnexpectedApiResult: https://api.example.com/api2/get-vault-sync-id returned 409, "
                             "Conflict, {\"error\":\"strange\"}, -"));

    // The context is the last part of the text, so checking the end is enough; the rest was
    // compared in full above.
    const auto withContext = UnexpectedApiResult::fromResponse(response, QStringLiteral("getVaultSyncID"));
    EXPECT_TRUE(withContext.toString().endsWith(QStringLiteral(", getVaultSyncID")));

    // The reason phrase is optional in the response too. Clearing it changes only its own place in
    // the text, and the number of parts stays the same.
    response.reasonPhrase.reset();
    EXPECT_EQ(UnexpectedApiResult::fromResponse(response).toString(),
              QStringLiteral("UnexpectedApiResult: https://api.example.com/api2/get-vault-sync-id returned 409, "
                             "null, {\"error\":\"strange\"}, -"));
}

TEST(ExceptionFamilyTest, AuthBlockedSecondsAreTruncatedTowardsZero)
{
    // One reading of the clock serves all the cases, so secondsFrom gives exact results however
    // slowly the test runs.
    const DateTime now = DateTime::now();
    // 90.7 seconds ahead counts as 90, because the fraction is dropped.
    const AuthBlockedException ahead(now.addMicroseconds(90'700'000));
    EXPECT_EQ(ahead.secondsFrom(now), 90);
    // The 0.7 second is also the slack: the result stays 90 as long as less than that has passed
    // since the clock was read.
    EXPECT_EQ(ahead.seconds(), 90); // measured from the real clock, a little later
    // For a date already passed, -90.7 becomes -90. Rounding down would give -91, so this case
    // tells the two rules apart. The result is negative and is not held at zero.
    const AuthBlockedException passed(now.addMicroseconds(-90'700'000));
    EXPECT_EQ(passed.secondsFrom(now), -90);
    // A UTC retry date counts the same instant.
    EXPECT_EQ(AuthBlockedException(now.toUtc().addSeconds(5)).secondsFrom(now), 5);
}

TEST(ExceptionFamilyTest, WrappedFailureKeepsItsMessageAndStack)
{
    // Captured before the exception is built, so it plays the part of the original failure's
    // stack.
    const StackTrace stack = StackTrace::capture();
    const UnknownError wrapped(QStringLiteral("socket closed"), stack);
    EXPECT_EQ(wrapped.message(), QStringLiteral("socket closed"));
    // The stacks are compared by their text. An exception given a stack must keep that one and not
    // replace it with the place where the wrapping happened.
    EXPECT_EQ(wrapped.stackTrace().toString(), stack.toString());
    // With no stack passed in, the exception records one itself, so a report has a trace in either
    // case.
    EXPECT_FALSE(CSVEmptyException().stackTrace().isEmpty()); // captured where raised
}
