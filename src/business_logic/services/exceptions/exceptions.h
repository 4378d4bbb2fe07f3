#pragma once
// Every concrete failure class of the application, grouped by topic. Each class derives from
// exactly one branch (UserException or ProgrammingError) and nothing derives from a concrete
// class. Classes without fields of their own have the bare class name as text form; the others
// define it below. An absent value in a text form is written "null".
//
// Membership tests: catch by branch or class, or, on a stored std::exception_ptr, use
// isA<Class>(error) and exceptionAs<Class>(error).
#include "business_logic/services/exceptions/deletion_status.h"
#include "business_logic/services/exceptions/vornalis_exception.h"
#include "business_logic/services/helpers/date_time.h"

#include <QString>
#include <QUrl>
#include <cstdint>
#include <exception>
#include <optional>

namespace vornalis {

// ---------------------------------------------------------------------------------------------
// Membership tests on a stored failure.

// True when the failure held by `error` is an E (a class, a branch or VornalisException).
template <class E>
bool isA(const std::exception_ptr& error)
{
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The failure held by `error` seen as an E, or nullptr. The pointer stays valid as long as
// `error` (or another exception_ptr to the same failure) lives.
template <class E>
const E* exceptionAs(const std::exception_ptr& error)
{
    if (!error) {
        return nullptr;
    }
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}

// Whether the failure held by `error` says only that the server could not be reached or could not
// answer (the network, a time-out, a server error). Whether a change's failure is a refusal the user
// reads is isRefusedByServer's to say (change_fate.h), which asks this.
bool isLackOfServer(const std::exception_ptr& error);
// Whether the failure held by `error` is this device refusing to write a change (a full disk, a
// folder that cannot be written to or is no longer where it was opened, a file replaced under the
// program): nothing of the change was kept.
bool isRefusedWrite(const std::exception_ptr& error);

// ---------------------------------------------------------------------------------------------
// Files and import.

VORNALIS_SIMPLE_EXCEPTION(ReadFilesDirectoryException, ProgrammingError);
// A file of the application could not be written because the disk (or the user's quota) is full;
// message = the file and the system's reason. Nothing of the change was kept.
VORNALIS_SIMPLE_EXCEPTION(DiskFullException, UserException);
// The data folder refuses writes (read-only, or no permission); message as above. It keeps the file
// refused and the system's error (errno: no permission, a read-only file system), so that what is
// shown can name the folder and say why.
class FolderNotWritableException final : public UserException {
public:
    explicit FolderNotWritableException(std::optional<QString> message = std::nullopt, QString file = QString(),
                                        int errorNumber = 0)
        : UserException(std::move(message)), m_file(std::move(file)), m_errorNumber(errorNumber)
    {
    }
    QString className() const override { return QStringLiteral("FolderNotWritableException"); }
    const QString& file() const { return m_file; }
    int errorNumber() const { return m_errorNumber; }

private:
    QString m_file;
    int m_errorNumber;
};
// The data folder this process holds was renamed, moved away, removed or replaced (by a backup,
// for example) while the program ran: nothing is written there any more, since its path leads to
// another folder or to none; message = the folder's path. Nothing of the change was kept.
VORNALIS_SIMPLE_EXCEPTION(DataFolderReplacedException, UserException);
// A file of the data folder was written or replaced by something else than this program while it
// ran (a backup of it copied back, for example): it is not written over, since what the program
// would write comes from the file as it was before; message = the file's path. Nothing of the
// change was kept.
VORNALIS_SIMPLE_EXCEPTION(DataFileReplacedException, UserException);
// A file of the data folder that this user is not allowed to read (by its permissions: a file of
// another user, for example); message = the file's path.
VORNALIS_SIMPLE_EXCEPTION(FileNotReadableException, UserException);
// Something other than a file (a folder, for example) stands where the data folder holds one of
// its files; message = the file's path.
VORNALIS_SIMPLE_EXCEPTION(NotAFileException, UserException);
VORNALIS_SIMPLE_EXCEPTION(CSVEmptyException, UserException);
VORNALIS_SIMPLE_EXCEPTION(NotKeepassFileException, UserException);
// A file read without error from which no element could be made; message = the rows left out
// and why.
VORNALIS_SIMPLE_EXCEPTION(NothingToImportException, UserException);

// message = the CSV parser's error.
class CSVWrongFormatException final : public ProgrammingError {
public:
    explicit CSVWrongFormatException(std::optional<QString> message = std::nullopt,
                                     std::optional<StackTrace> stackTrace = std::nullopt)
        : ProgrammingError(std::move(message), std::move(stackTrace))
    {
    }
    QString className() const override { return QStringLiteral("CSVWrongFormatException"); }
    QString toString() const override;
};

// ---------------------------------------------------------------------------------------------
// HTTP and servers.

// The native transport did not carry out a request.
class HttpTransportException final : public UserException {
public:
    HttpTransportException(QString method, QUrl uri, std::optional<QString> error)
        : m_method(std::move(method)), m_uri(std::move(uri)), m_error(std::move(error))
    {
    }
    const QString& method() const { return m_method; }
    const QUrl& uri() const { return m_uri; }
    const std::optional<QString>& error() const { return m_error; }

    QString className() const override { return QStringLiteral("HttpTransportException"); }
    QString toString() const override;

private:
    QString m_method;
    QUrl m_uri;
    std::optional<QString> m_error;
};

// Status 500 or more, or an HTML page in place of JSON.
class ServerInternalErrorException final : public ProgrammingError {
public:
    ServerInternalErrorException(qint64 statusCode, QString body, QString url)
        : m_statusCode(statusCode), m_body(std::move(body)), m_url(std::move(url))
    {
    }
    qint64 statusCode() const { return m_statusCode; }
    const QString& body() const { return m_body; }
    const QString& url() const { return m_url; }

    QString className() const override { return QStringLiteral("ServerInternalErrorException"); }
    QString toString() const override;
    QString toLogString() const override;

private:
    qint64 m_statusCode;
    QString m_body;
    QString m_url;
};

// Any reply a route does not expect.
class UnexpectedApiResult final : public ProgrammingError {
public:
    UnexpectedApiResult(QString url, qint64 statusCode, std::optional<QString> reasonPhrase, QString body,
                        std::optional<QString> context = std::nullopt)
        : m_url(std::move(url)),
          m_statusCode(statusCode),
          m_reasonPhrase(std::move(reasonPhrase)),
          m_body(std::move(body)),
          m_context(std::move(context))
    {
    }
    // From a transport reply (a VornalisApiResponse: url, statusCode, reasonPhrase, body).
    template <class Response>
    static UnexpectedApiResult fromResponse(const Response& response, std::optional<QString> context = std::nullopt)
    {
        return UnexpectedApiResult(response.url, response.statusCode, response.reasonPhrase, response.body,
                                   std::move(context));
    }

    const QString& url() const { return m_url; }
    qint64 statusCode() const { return m_statusCode; }
    const std::optional<QString>& reasonPhrase() const { return m_reasonPhrase; }
    const QString& body() const { return m_body; }
    const std::optional<QString>& context() const { return m_context; }

    QString className() const override { return QStringLiteral("UnexpectedApiResult"); }
    QString toString() const override;
    QString toLogString() const override;

private:
    QString m_url;
    qint64 m_statusCode;
    std::optional<QString> m_reasonPhrase;
    QString m_body;
    std::optional<QString> m_context;
};

VORNALIS_SIMPLE_EXCEPTION(DeprecatedAppException, UserException);
VORNALIS_SIMPLE_EXCEPTION(TimeOutAPIException, UserException);
VORNALIS_SIMPLE_EXCEPTION(ProServerNotFoundException, ProgrammingError);

// ---------------------------------------------------------------------------------------------
// Cryptography.

VORNALIS_SIMPLE_EXCEPTION(BadCryptoFormatException, UserException);
VORNALIS_SIMPLE_EXCEPTION(DecryptionException, ProgrammingError);

// ---------------------------------------------------------------------------------------------
// Authentication.

VORNALIS_SIMPLE_EXCEPTION(WrongMasterPasswordException, UserException);
VORNALIS_SIMPLE_EXCEPTION(BadDeviceChallengeResponse, ProgrammingError);

// The organisation server refuses authentication until `nextRetryDate`.
class AuthBlockedException final : public UserException {
public:
    explicit AuthBlockedException(DateTime nextRetryDate) : m_nextRetryDate(nextRetryDate) {}
    const DateTime& nextRetryDate() const { return m_nextRetryDate; }

    // Whole seconds from now until the retry date, truncated towards zero (negative once passed).
    std::int64_t seconds() const;
    std::int64_t secondsFrom(const DateTime& now) const;

    QString className() const override { return QStringLiteral("AuthBlockedException"); }

private:
    DateTime m_nextRetryDate;
};

// ---------------------------------------------------------------------------------------------
// Biometry.

VORNALIS_SIMPLE_EXCEPTION(BiometryNotUsedException, UserException);
VORNALIS_SIMPLE_EXCEPTION(BiometricCancelledByUserException, UserException);
VORNALIS_SIMPLE_EXCEPTION(BiometricFailedAuthException, UserException);
VORNALIS_SIMPLE_EXCEPTION(BiometricLockoutException, UserException);
VORNALIS_SIMPLE_EXCEPTION(BiometricSecurityUpdateRequiredException, UserException);
VORNALIS_SIMPLE_EXCEPTION(BiometricDeviseBusyException, UserException);
VORNALIS_SIMPLE_EXCEPTION(BiometricMissingDeviceException, UserException);
VORNALIS_SIMPLE_EXCEPTION(BiometricNotEnrolledException, UserException);
VORNALIS_SIMPLE_EXCEPTION(BiometricDisabledByPolicyException, UserException);
VORNALIS_SIMPLE_EXCEPTION(BiometricOkButCorruptException, ProgrammingError);
VORNALIS_SIMPLE_EXCEPTION(BiometricFailedDecryptionException, ProgrammingError);

// message = the platform's error text.
class BiometricOtherException final : public ProgrammingError {
public:
    explicit BiometricOtherException(std::optional<QString> message = std::nullopt,
                                     std::optional<StackTrace> stackTrace = std::nullopt)
        : ProgrammingError(std::move(message), std::move(stackTrace))
    {
    }
    QString className() const override { return QStringLiteral("BiometricOtherException"); }
    QString toString() const override;
};

// message = the platform's error text, when known.
class BiometrySetupException final : public ProgrammingError {
public:
    explicit BiometrySetupException(std::optional<QString> message = std::nullopt,
                                    std::optional<StackTrace> stackTrace = std::nullopt)
        : ProgrammingError(std::move(message), std::move(stackTrace))
    {
    }
    QString className() const override { return QStringLiteral("BiometrySetupException"); }
    QString toString() const override;
};

// ---------------------------------------------------------------------------------------------
// Personal vault.

VORNALIS_SIMPLE_EXCEPTION(PersoDeviceRevokedException, UserException);
VORNALIS_SIMPLE_EXCEPTION(MissingVaultSyncIdException, UserException);
VORNALIS_SIMPLE_EXCEPTION(EmptyVaultDataException, ProgrammingError);
VORNALIS_SIMPLE_EXCEPTION(CorruptedVaultDataException, ProgrammingError);
VORNALIS_SIMPLE_EXCEPTION(IncompleteServerUpdateException, ProgrammingError);
VORNALIS_SIMPLE_EXCEPTION(VaultLockedException, ProgrammingError);

// ---------------------------------------------------------------------------------------------
// Trusted contacts and backups.

VORNALIS_SIMPLE_EXCEPTION(PendingInvitationException, UserException);
VORNALIS_SIMPLE_EXCEPTION(RevokedContactException, UserException);
VORNALIS_SIMPLE_EXCEPTION(ContactInvitationRevokedException, UserException);
VORNALIS_SIMPLE_EXCEPTION(SelfInvitationException, UserException);
VORNALIS_SIMPLE_EXCEPTION(NoMasterPasswordBackupForThisContact, ProgrammingError);
VORNALIS_SIMPLE_EXCEPTION(NoDataBackupForThisContact, ProgrammingError);
VORNALIS_SIMPLE_EXCEPTION(CannotDecryptBackupData, ProgrammingError);
VORNALIS_SIMPLE_EXCEPTION(PasswordChangeAbortedForBackupError, ProgrammingError);
VORNALIS_SIMPLE_EXCEPTION(PasswordBackupFailedException, ProgrammingError);

// Messages from a trusted contact could not be decrypted.
class ContactMessageDecryptionException final : public ProgrammingError {
public:
    explicit ContactMessageDecryptionException(QString contactName) : m_contactName(std::move(contactName)) {}
    const QString& contactName() const { return m_contactName; }
    QString className() const override { return QStringLiteral("ContactMessageDecryptionException"); }

private:
    QString m_contactName;
};

// ---------------------------------------------------------------------------------------------
// Shared vaults.

VORNALIS_SIMPLE_EXCEPTION(SharedVaultAccessRevokedException, UserException);
VORNALIS_SIMPLE_EXCEPTION(SharedVaultMissingException, UserException);
// The local copy of a personal shared vault could not be read: it shows nothing and takes no change.
VORNALIS_SIMPLE_EXCEPTION(SharedVaultUnavailableException, UserException);
// An element id from synchronised data that cannot name a local file.
VORNALIS_SIMPLE_EXCEPTION(InvalidSharedVaultElementIdException, ProgrammingError);
VORNALIS_SIMPLE_EXCEPTION(CannotShareAFolderAlreadyContainingASharedFolder, UserException);
VORNALIS_SIMPLE_EXCEPTION(MoveSharedVaultInsideSharedVaultException, UserException);
// A folder moved into itself or below itself would leave the folder tree.
VORNALIS_SIMPLE_EXCEPTION(MoveFolderIntoItselfException, UserException);
VORNALIS_SIMPLE_EXCEPTION(LastManagerException, UserException);

// An organisation shared vault's key does not open with the sharing key pair; the id is kept as
// decimal text.
class SharedVaultSecretKeyDecryptionError final : public UserException {
public:
    explicit SharedVaultSecretKeyDecryptionError(QString sharedVaultId) : m_sharedVaultId(std::move(sharedVaultId)) {}
    const QString& sharedVaultId() const { return m_sharedVaultId; }
    QString className() const override { return QStringLiteral("SharedVaultSecretKeyDecryptionError"); }

private:
    QString m_sharedVaultId;
};

// An organisation shared vault's data does not decrypt with its key.
class UnableToDecryptProSharedVaultException final : public ProgrammingError {
public:
    UnableToDecryptProSharedVaultException(qint64 sharedVaultId, QString name)
        : m_sharedVaultId(sharedVaultId), m_name(std::move(name))
    {
    }
    qint64 sharedVaultId() const { return m_sharedVaultId; }
    const QString& name() const { return m_name; }
    QString className() const override { return QStringLiteral("UnableToDecryptProSharedVaultException"); }
    QString toString() const override;

private:
    qint64 m_sharedVaultId;
    QString m_name;
};

// ---------------------------------------------------------------------------------------------
// Organisation vaults.

VORNALIS_SIMPLE_EXCEPTION(ProDeviceRevokedException, UserException);
VORNALIS_SIMPLE_EXCEPTION(RevokedByAdminException, UserException);
VORNALIS_SIMPLE_EXCEPTION(OutdatedDataException, UserException);
VORNALIS_SIMPLE_EXCEPTION(PasswordResetRequestExpiredTokenException, UserException);
VORNALIS_SIMPLE_EXCEPTION(PasswordResetRequestBadTokenException, UserException);
VORNALIS_SIMPLE_EXCEPTION(PasswordResetRequestNotFoundException, UserException);
VORNALIS_SIMPLE_EXCEPTION(PasswordResetRequestNotYetAuthorizedException, UserException);
VORNALIS_SIMPLE_EXCEPTION(ForbiddenOperationWhenOffline, UserException);
// This device's key for an organisation vault cannot be read (its key file is missing): the device
// cannot prove itself to the server. Not a revocation: only the server decides that.
VORNALIS_SIMPLE_EXCEPTION(DeviceKeyUnavailableException, UserException);

// The server reports a changed account e-mail address.
class NewEmailAddressException final : public UserException {
public:
    explicit NewEmailAddressException(QString newEmailAddress) : m_newEmailAddress(std::move(newEmailAddress)) {}
    const QString& newEmailAddress() const { return m_newEmailAddress; }
    QString className() const override { return QStringLiteral("NewEmailAddressException"); }
    QString toString() const override;

private:
    QString m_newEmailAddress;
};

// Wraps a failure from outside the family: message = the wrapped failure's text,
// stackTrace = its stack.
class UnknownError final : public ProgrammingError {
public:
    explicit UnknownError(std::optional<QString> message = std::nullopt,
                          std::optional<StackTrace> stackTrace = std::nullopt)
        : ProgrammingError(std::move(message), std::move(stackTrace))
    {
    }
    QString className() const override { return QStringLiteral("UnknownError"); }
    QString toString() const override;
};

// ---------------------------------------------------------------------------------------------
// Organisation device set-up.

VORNALIS_SIMPLE_EXCEPTION(PendingAuthorizationException, UserException);
VORNALIS_SIMPLE_EXCEPTION(PendingAdminAuthorizationException, UserException);
VORNALIS_SIMPLE_EXCEPTION(ExpiredCodeException, UserException);
VORNALIS_SIMPLE_EXCEPTION(WrongValidationCodeException, UserException);
VORNALIS_SIMPLE_EXCEPTION(UnauthorizedOSException, UserException);
VORNALIS_SIMPLE_EXCEPTION(UnauthorizedEmailAddressException, UserException);
// An organisation server address that is neither https nor a loopback address: the password
// challenge answer and the vault would travel in clear. Nothing is sent to it.
VORNALIS_SIMPLE_EXCEPTION(InsecureServerAddressException, UserException);

// ---------------------------------------------------------------------------------------------
// One-time transfers.

VORNALIS_SIMPLE_EXCEPTION(PhysicalTransferBadId, UserException);
VORNALIS_SIMPLE_EXCEPTION(PhysicalTransferBadCode, UserException);
VORNALIS_SIMPLE_EXCEPTION(PhysicalTransferExpired, UserException);
VORNALIS_SIMPLE_EXCEPTION(PhysicalTransferAlreadyConsumed, UserException);

// ---------------------------------------------------------------------------------------------
// Opening addresses.

// Only web addresses (http and https) are handed to the browser; the refused scheme is kept.
class UnsupportedUrlSchemeException final : public UserException {
public:
    explicit UnsupportedUrlSchemeException(QString scheme) : m_scheme(std::move(scheme)) {}
    const QString& scheme() const { return m_scheme; }
    QString className() const override { return QStringLiteral("UnsupportedUrlSchemeException"); }
    QString toString() const override;

private:
    QString m_scheme;
};

// ---------------------------------------------------------------------------------------------
// Partner connectors.

// A partner refused "connect" with a status above 400.
class ConnectorAccountConnectionRefusedException final : public UserException {
public:
    explicit ConnectorAccountConnectionRefusedException(qint64 statusCode) : m_statusCode(statusCode) {}
    qint64 statusCode() const { return m_statusCode; }
    QString className() const override { return QStringLiteral("ConnectorAccountConnectionRefusedException"); }
    QString toString() const override;

private:
    qint64 m_statusCode;
};

// message = the partner's "message" text.
class ConnectorForbiddenException final : public UserException {
public:
    explicit ConnectorForbiddenException(std::optional<QString> message = std::nullopt,
                                         std::optional<StackTrace> stackTrace = std::nullopt)
        : UserException(std::move(message), std::move(stackTrace))
    {
    }
    QString className() const override { return QStringLiteral("ConnectorForbiddenException"); }
    QString toString() const override;
};

// A partner did not confirm the deletion of an account.
class CannotDeleteConnectorAccountException final : public UserException {
public:
    explicit CannotDeleteConnectorAccountException(DeletionStatus deletionStatus) : m_deletionStatus(deletionStatus) {}
    DeletionStatus deletionStatus() const { return m_deletionStatus; }
    // The status's value name: "pending", "denied", "canceled" or "done".
    QString deletionStatusValueName() const;
    QString className() const override { return QStringLiteral("CannotDeleteConnectorAccountException"); }
    // "CannotDeleteConnectorAccountException DeletionStatus.<value name>", the enumeration's text form.
    QString toString() const override;

private:
    DeletionStatus m_deletionStatus;
};

} // namespace vornalis
