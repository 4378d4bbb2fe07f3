/*
 * Turns a failure into a sentence for the user, in the language of the texts handed in. A table
 * maps class names to functions that build the sentence; translateException() looks up the
 * exception's className() there, and errorSentence() first gets the exception out of its pointer.
 * There are two fallbacks: unknown_error() for a member of the family without a row, and
 * an_error_occured() for a null pointer or an exception from outside the family. A new exception
 * class needs a row here, under exactly the name its className() returns.
 */
#include "gui/l10n/exception_messages.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"
#include "gui/l10n/l10n.h"

#include <QHash>

#include <functional>

namespace vornalis {

namespace {

using Message = std::function<QString(const VornalisException&, const AppLocalizations&)>;

// An absent value reads "null", as the messages show it.
QString orNull(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }

// Casts down with no check at run time. It holds only because a row is reached through the class
// name it is filed under, so `E` must be the class named by the row's own key. Another class there
// would still compile, but reading its fields would be undefined behaviour.
template <typename E>
const E& as(const VornalisException& e)
{
    return static_cast<const E&>(e);
}

// One row per class of the family, by exact class name.
const QHash<QString, Message>& messages()
{
    using L = AppLocalizations;
    // Filled on the first call and kept until the program ends; the language guarantees a single
    // initialisation even when several threads arrive together. The rows hold functions, not
    // sentences: the texts come in with each call, so another language needs no new table.
    static const QHash<QString, Message> table = [] {
        QHash<QString, Message> t;
        // Files a sentence that takes no value. It receives the getter itself, not its result, so
        // the text is read only when an exception is translated. A getter with parameters does not
        // match this signature and needs its own insert() below.
        auto fixed = [&t](const char* name, QString (L::*text)() const) {
            // insert() replaces an existing row, so a name filed twice would keep only the later
            // sentence, without a warning. The stored function captures just the getter's pointer
            // and does not depend on `t`.
            t.insert(QString::fromLatin1(name), [text](const VornalisException&, const L& l) { return (l.*text)(); });
        };
        fixed("ServerInternalErrorException", &L::server_internal_error_exception);
        fixed("TimeOutAPIException", &L::time_out_api_exception);
        fixed("DeprecatedAppException", &L::deprecated_app_exception);
        // The reason phrase belongs to this class alone, hence the cast; when it is absent, the
        // sentence receives "null".
        t.insert(QStringLiteral("UnexpectedApiResult"), [](const VornalisException& e, const L& l) {
            return l.unexpected_api_result(orNull(as<UnexpectedApiResult>(e).reasonPhrase()));
        });
        // The key is the whole class name, with or without "Exception" at its end; a suffix added
        // for uniformity would make the lookup miss.
        fixed("NoDataBackupForThisContact", &L::no_data_backup_for_this_contact);
        fixed("CannotDecryptBackupData", &L::cannot_decrypt_backup_data);
        fixed("NoMasterPasswordBackupForThisContact", &L::no_master_password_backup_for_this_contact);
        fixed("PasswordBackupFailedException", &L::password_backup_failed_exception);
        fixed("BiometryNotUsedException", &L::biometry_not_used_exception);
        fixed("BiometricFailedDecryptionException", &L::biometric_failed_decryption_exception);
        fixed("BiometricOkButCorruptException", &L::biometric_ok_but_corrupt_exception);
        fixed("BiometricCancelledByUserException", &L::biometric_cancelled_by_user_exception);
        fixed("BiometricFailedAuthException", &L::biometric_failed_auth_exception);
        fixed("BiometricLockoutException", &L::biometric_lockout_exception);
        fixed("BiometricSecurityUpdateRequiredException", &L::biometric_security_update_required_exception);
        fixed("BiometricDeviseBusyException", &L::biometric_devise_busy_exception);
        fixed("BiometricMissingDeviceException", &L::biometric_missing_device_exception);
        fixed("BiometricNotEnrolledException", &L::biometric_not_enrolled_exception);
        fixed("BiometricDisabledByPolicyException", &L::biometric_disabled_by_policy_exception);
        // message() is read from the base class, so this row and the others that show only the
        // message need no cast. It is optional, and orNull() fills the gap.
        t.insert(QStringLiteral("BiometricOtherException"), [](const VornalisException& e, const L& l) {
            return l.biometric_other_exception(orNull(e.message()));
        });
        fixed("BiometrySetupException", &L::biometry_setup_exception);
        t.insert(QStringLiteral("ConnectorForbiddenException"), [](const VornalisException& e, const L& l) {
            return l.connector_forbidden_exception(orNull(e.message()));
        });
        // Passes on the name of the status, not a number, so there is nothing to convert here.
        t.insert(QStringLiteral("CannotDeleteConnectorAccountException"), [](const VornalisException& e, const L& l) {
            return l.delete_connector_account_exception(
                as<CannotDeleteConnectorAccountException>(e).deletionStatusValueName());
        });
        t.insert(QStringLiteral("ConnectorAccountConnectionRefusedException"),
                 [](const VornalisException& e, const L& l) {
                     // The sentence takes text, so the code is written out in digits: 403 becomes
                     // "403".
                     return l.connector_account_connection_refused_exception(
                         QString::number(as<ConnectorAccountConnectionRefusedException>(e).statusCode()));
                 });
        fixed("BadCryptoFormatException", &L::bad_crypto_format_exception);
        t.insert(QStringLiteral("CSVWrongFormatException"), [](const VornalisException& e, const L& l) {
            return l.csv_wrong_format_exception(orNull(e.message()));
        });
        fixed("CSVEmptyException", &L::csv_empty_exception);
        fixed("NotKeepassFileException", &L::not_keepass_file_exception);
        fixed("NothingToImportException", &L::nothing_to_import_exception);
        fixed("ReadFilesDirectoryException", &L::read_files_directory_exception);
        fixed("DiskFullException", &L::disk_full_exception);
        fixed("FolderNotWritableException", &L::folder_not_writable_exception);
        // In this row and the three after it, the sentence is built around the exception's
        // message, so what the user reads there is decided where the exception is made.
        t.insert(QStringLiteral("DataFolderReplacedException"), [](const VornalisException& e, const L& l) {
            return l.data_folder_replaced_exception(orNull(e.message()));
        });
        t.insert(QStringLiteral("DataFileReplacedException"), [](const VornalisException& e, const L& l) {
            return l.data_file_replaced_exception(orNull(e.message()));
        });
        t.insert(QStringLiteral("FileNotReadableException"), [](const VornalisException& e, const L& l) {
            return l.file_not_readable_exception(orNull(e.message()));
        });
        t.insert(QStringLiteral("NotAFileException"),
                 [](const VornalisException& e, const L& l) { return l.not_a_file_exception(orNull(e.message())); });
        fixed("ProServerNotFoundException", &L::pro_server_not_found_exception);
        fixed("UnauthorizedEmailAddressException", &L::unauthorized_email_address_exception);
        fixed("UnauthorizedOSException", &L::unauthorized_os_exception);
        fixed("ProDeviceRevokedException", &L::pro_device_revoked_exception);
        fixed("RevokedByAdminException", &L::revoked_by_admin_exception);
        fixed("NewEmailAddressException", &L::new_email_address_exception);
        fixed("PendingAuthorizationException", &L::pending_authorization_exception);
        fixed("PendingAdminAuthorizationException", &L::pending_admin_authorization_exception);
        fixed("WrongValidationCodeException", &L::wrong_validation_code_exception);
        fixed("ExpiredCodeException", &L::expired_code_exception);
        fixed("BadDeviceChallengeResponse", &L::bad_device_challenge_response);
        // For 30 seconds, className() leads to this row, the cast gives access to seconds(), and
        // the sentence receives "30". The number is handed on in seconds, with no conversion to
        // minutes here.
        t.insert(QStringLiteral("AuthBlockedException"), [](const VornalisException& e, const L& l) {
            return l.auth_blocked_exception(QString::number(as<AuthBlockedException>(e).seconds()));
        });
        fixed("OutdatedDataException", &L::outdated_data_exception);
        fixed("PasswordResetRequestNotYetAuthorizedException", &L::password_reset_request_not_yet_authorized_exception);
        fixed("PasswordResetRequestNotFoundException", &L::password_reset_request_not_found_exception);
        fixed("PasswordResetRequestBadTokenException", &L::password_reset_request_bad_token_exception);
        fixed("PasswordResetRequestExpiredTokenException", &L::password_reset_request_expired_token_exception);
        fixed("LastManagerException", &L::last_manager_exception);
        // The name goes in as the exception carries it, without orNull(), unlike the optional
        // messages.
        t.insert(QStringLiteral("UnableToDecryptProSharedVaultException"), [](const VornalisException& e, const L& l) {
            return l.unable_to_decrypt_pro_shared_vault_exception(as<UnableToDecryptProSharedVaultException>(e).name());
        });
        t.insert(QStringLiteral("SharedVaultSecretKeyDecryptionError"), [](const VornalisException& e, const L& l) {
            return l.shared_vault_secret_key_decryption_error(
                as<SharedVaultSecretKeyDecryptionError>(e).sharedVaultId());
        });
        fixed("ForbiddenOperationWhenOffline", &L::forbidden_operation_when_offline);
        fixed("RevokedContactException", &L::revoked_contact_exception);
        fixed("PendingInvitationException", &L::pending_invitation_exception);
        fixed("SharedVaultAccessRevokedException", &L::shared_vault_access_revoked_exception);
        fixed("SharedVaultMissingException", &L::shared_vault_missing_exception);
        t.insert(QStringLiteral("ContactMessageDecryptionException"), [](const VornalisException& e, const L& l) {
            return l.contact_message_decryption_exception(as<ContactMessageDecryptionException>(e).contactName());
        });
        fixed("SelfInvitationException", &L::self_invitation_exception);
        fixed("ContactInvitationRevokedException", &L::contact_invitation_revoked_exception);
        fixed("IncompleteServerUpdateException", &L::incomplete_server_update_exception);
        fixed("WrongMasterPasswordException", &L::wrong_master_password_exception);
        fixed("CorruptedVaultDataException", &L::corrupted_vault_data_exception);
        fixed("EmptyVaultDataException", &L::empty_vault_data_exception);
        fixed("VaultLockedException", &L::vault_locked_exception);
        fixed("DecryptionException", &L::decryption_exception);
        fixed("PersoDeviceRevokedException", &L::perso_device_revoked_exception);
        fixed("MissingVaultSyncIdException", &L::missing_vault_sync_id_exception);
        fixed("MoveSharedVaultInsideSharedVaultException", &L::move_shared_vault_inside_shared_vault_exception);
        fixed("CannotShareAFolderAlreadyContainingASharedFolder",
              &L::cannot_share_a_folder_already_containing_a_shared_folder);
        fixed("PasswordChangeAbortedForBackupError", &L::password_change_aborted_for_backup_error);
        // The one row with three values: method, address and error. Only the error is optional and
        // may read "null". The reference merely saves repeating the cast; the exception outlives
        // the call.
        t.insert(QStringLiteral("HttpTransportException"), [](const VornalisException& e, const L& l) {
            const auto& http = as<HttpTransportException>(e);
            return l.http_transport_exception(http.method(), http.uri().toString(), orNull(http.error()));
        });
        fixed("PhysicalTransferBadId", &L::physical_transfer_bad_id);
        fixed("PhysicalTransferBadCode", &L::physical_transfer_bad_code);
        fixed("PhysicalTransferExpired", &L::physical_transfer_expired);
        fixed("PhysicalTransferAlreadyConsumed", &L::physical_transfer_already_consumed);
        fixed("UnsupportedUrlSchemeException", &L::unsupported_url_scheme_exception);
        fixed("SharedVaultUnavailableException", &L::shared_vault_unavailable_exception);
        fixed("InvalidSharedVaultElementIdException", &L::invalid_shared_vault_element_id_exception);
        fixed("MoveFolderIntoItselfException", &L::move_folder_into_itself_exception);
        fixed("DeviceKeyUnavailableException", &L::device_key_unavailable_exception);
        // The same failures that their screens already explain in these words.
        fixed("InsecureServerAddressException", &L::pro_setup_url_https_only);
        fixed("ExportNotAllowedException", &L::export_not_allowed_text);
        fixed("MissingServiceException", &L::missing_service_exception);
        fixed("OnceOnlyValueException", &L::once_only_value_exception);
        // This class has its own row, yet it reads the same as the fallback of
        // translateException(), so the sentence alone does not tell a missing row from an
        // UnknownError.
        fixed("UnknownError", &L::unknown_error);
        return t;
    }();
    return table;
}

} // namespace

QString translateException(const VornalisException& exception, const AppLocalizations& texts)
{
    // The match is exact: a class derived from a listed one does not inherit its row, and if its
    // className() differs it needs its own. The iterator may be compared with a second messages()
    // call because both return the same static table.
    const auto row = messages().constFind(exception.className());
    // Every class has its row (a test holds the table to the declared classes); were one missed,
    // the user still reads a sentence.
    return row == messages().constEnd() ? texts.unknown_error() : (*row)(exception, texts);
}

QStringList exceptionClassesWithSentence()
{
    QStringList names = messages().keys();
    // QHash gives its keys in no fixed order; sorting makes the list the same from run to run, so
    // it can be compared with another sorted list.
    names.sort();
    return names;
}

QString errorSentence(const std::exception_ptr& error, const AppLocalizations& texts)
{
    // Must come before the rethrow: std::rethrow_exception() on a null pointer is undefined
    // behaviour.
    if (!error) {
        return texts.an_error_occured();
    }
    try {
        // An exception_ptr does not show the type it holds, so the exception is thrown again and
        // the handlers sort it. The first catches by reference, which keeps the object's full
        // class: a copy as VornalisException would lose the fields that the table's casts read.
        // Nothing leaves this function by way of the rethrow, since the second handler takes all
        // the rest.
        std::rethrow_exception(error);
    } catch (const VornalisException& e) {
        return translateException(e, texts);
    } catch (...) {
        // A standard exception such as std::bad_alloc ends here; its what() text is not shown to
        // the user.
        return texts.an_error_occured();
    }
}

// Takes the texts that l10n() returns at the moment of the call; the longer form lets a caller
// choose others.
QString errorSentence(const std::exception_ptr& error) { return errorSentence(error, l10n()); }

// A null pointer from the story frame is covered too: errorSentence() then answers with the
// general sentence.
QString storyFailureSentence() { return errorSentence(storyFailureBeingHandled()); }

} // namespace vornalis
