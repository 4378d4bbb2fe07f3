/*
 * Builds the text forms of failures that carry fields, and tests whether a stored failure belongs
 * to one of two groups: the server could not answer, or the device refused a write. A text form
 * starts with the class name and adds the fields in a fixed order. The two failures that hold a
 * server's body also have a log form, which goes through the same toString so that both keep one
 * layout.
 */
#include "business_logic/services/exceptions/exceptions.h"

#include "business_logic/services/helpers/string_processing.h"

namespace vornalis {

namespace {

// Only an absent value becomes "null"; a present but empty text stays empty.
QString orNull(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }

} // namespace

// Each isA rethrows the stored failure and catches it by type, so a null pointer matches nothing
// and gives false.
bool isLackOfServer(const std::exception_ptr& error)
{
    return isA<HttpTransportException>(error) || isA<TimeOutAPIException>(error)
        || isA<ServerInternalErrorException>(error);
}

bool isRefusedWrite(const std::exception_ptr& error)
{
    return isA<DiskFullException>(error) || isA<FolderNotWritableException>(error)
        || isA<DataFolderReplacedException>(error) || isA<DataFileReplacedException>(error);
}

QString UnsupportedUrlSchemeException::toString() const
{
    return QStringLiteral("UnsupportedUrlSchemeException ") + m_scheme;
}

QString CSVWrongFormatException::toString() const
{
    return QStringLiteral("CSVWrongFormatException ") + orNull(message());
}

QString HttpTransportException::toString() const
{
    // toEncoded gives percent-encoded ASCII, which fromUtf8 converts without loss.
    return QStringLiteral("HttpTransportException: ") + m_method + QStringLiteral(" request to ")
        + QString::fromUtf8(m_uri.toEncoded()) + QStringLiteral(" threw ") + orNull(m_error);
}

QString ServerInternalErrorException::toString() const
{
    return QStringLiteral("ServerInternalErrorException: ") + m_url + QStringLiteral(" returned ")
        + QString::number(m_statusCode) + QStringLiteral(", ") + m_body;
}

QString ServerInternalErrorException::toLogString() const
{
    // Formats a temporary copy with the excerpt as its body; this exception keeps the full one.
    return ServerInternalErrorException(m_statusCode, excerptForLog(m_body), m_url).toString();
}

QString UnexpectedApiResult::toLogString() const
{
    return UnexpectedApiResult(m_url, m_statusCode, m_reasonPhrase, excerptForLog(m_body), m_context).toString();
}

QString UnexpectedApiResult::toString() const
{
    // An absent context is written "-", unlike an absent reason phrase: "UnexpectedApiResult: u
    // returned 404, null, b, -".
    return QStringLiteral("UnexpectedApiResult: ") + m_url + QStringLiteral(" returned ")
        + QString::number(m_statusCode) + QStringLiteral(", ") + orNull(m_reasonPhrase) + QStringLiteral(", ") + m_body
        + QStringLiteral(", ") + (m_context ? *m_context : QStringLiteral("-"));
}

std::int64_t AuthBlockedException::seconds() const { return secondsFrom(DateTime::now()); }

// With 2,500,000 microseconds left the result is 2; at 900,000 past the date it is 0, not -1, so 0
// alone does not tell whether the date has passed.
std::int64_t AuthBlockedException::secondsFrom(const DateTime& now) const
{
    // Integer division truncates towards zero, as wanted for dates already passed.
    return (m_nextRetryDate.microsecondsSinceEpoch() - now.microsecondsSinceEpoch()) / 1000000;
}

QString BiometricOtherException::toString() const
{
    return QStringLiteral("BiometricOtherException ") + orNull(message());
}

QString BiometrySetupException::toString() const
{
    return QStringLiteral("BiometrySetupException ") + orNull(message());
}

QString UnableToDecryptProSharedVaultException::toString() const
{
    return QStringLiteral("UnableToDecryptProSharedVaultException ") + QString::number(m_sharedVaultId)
        + QStringLiteral(", ") + m_name;
}

QString NewEmailAddressException::toString() const
{
    return QStringLiteral("NewEmailAddressException ") + m_newEmailAddress;
}

QString UnknownError::toString() const { return QStringLiteral("UnknownError: ") + orNull(message()); }

QString ConnectorAccountConnectionRefusedException::toString() const
{
    return QStringLiteral("ConnectorAccountConnectionRefusedException ") + QString::number(m_statusCode);
}

QString ConnectorForbiddenException::toString() const
{
    return QStringLiteral("ConnectorForbiddenException ") + orNull(message());
}

// Lower case gives back the enumerator's spelling because each name is a single word: "DENIED"
// becomes "denied".
QString CannotDeleteConnectorAccountException::deletionStatusValueName() const
{
    // The wire form is the value name in capitals.
    return deletionStatusName(m_deletionStatus).toLower();
}

QString CannotDeleteConnectorAccountException::toString() const
{
    return QStringLiteral("CannotDeleteConnectorAccountException DeletionStatus.") + deletionStatusValueName();
}

} // namespace vornalis
