#include "business_logic/platform_and_web_services/http/native_proxied_http_request.h"

#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "vornalis_core/platform_interface/platform_error.h"
#include "vornalis_core/vornalis_platform.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

int portOf(const QUrl& uri)
{
    if (uri.port() > 0) {
        return uri.port();
    }
    return uri.scheme() == u"http" ? 80 : 443;
}

ProxiedNativeRequest baseRequest(const QUrl& uri, const QString& method, int timeoutSeconds)
{
    ProxiedNativeRequest request;
    request.host = uri.host(QUrl::FullyEncoded);
    request.scheme = uri.scheme();
    request.path = uri.path(QUrl::FullyEncoded);
    const QString query = uri.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) {
        request.path += QLatin1Char('?') + query;
    }
    request.port = portOf(uri);
    request.method = method;
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

// The reply map with a boolean "success", or a malformed-reply failure.
QVariantMap checkedReply(const std::optional<QVariantMap>& reply)
{
    if (!reply || reply->value(QStringLiteral("success")).typeId() != QMetaType::Bool) {
        throw PlatformError(QStringLiteral("Malformed reply of makeProxiedNativeRequest: no success value"));
    }
    return *reply;
}

// "responseStatusCode" when it is an integer.
std::optional<qint64> statusOf(const QVariantMap& reply)
{
    const QVariant status = reply.value(QStringLiteral("responseStatusCode"));
    switch (status.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return status.toLongLong();
    default:
        return std::nullopt;
    }
}

std::optional<QString> errorTextOf(const QVariantMap& reply)
{
    const QVariant error = reply.value(QStringLiteral("error"));
    if (error.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return error.toString();
}

} // namespace

QCoro::Task<ProxiedNativeRequestResult> NativeProxiedHttpRequest::requestForJSON(QUrl uri, QString method,
                                                                                 std::optional<Json> body,
                                                                                 std::optional<int> timeoutSeconds)
{
    ProxiedNativeRequest request = baseRequest(uri, method, timeoutSeconds.value_or(kJsonTimeoutSeconds));
    if (body) {
        request.data = json::dumpString(*body);
    }
    request.acceptHeader = QStringLiteral("application/json");
    request.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json; Charset=UTF-8"));

    const QVariantMap reply = checkedReply(co_await VornalisPlatform::sendNativeRequest(std::move(request)));
    const std::optional<qint64> status = statusOf(reply);
    if (reply.value(QStringLiteral("success")).toBool() && status && *status > 0) {
        const std::optional<QString> error = errorTextOf(reply);
        if (error && !error->isEmpty()) {
            reportExceptionInBackground(std::make_exception_ptr(PlatformError(
                                            QStringLiteral("NativeProxiedHttpRequest.requestForJSON ") + uriText(uri)
                                            + QStringLiteral(" returned success ") + QString::number(*status)
                                            + QStringLiteral(", but it contained an error: ") + *error)),
                                        QStringLiteral("NativeProxiedHttpRequest.requestForJSON"));
        }
        const QVariant content = reply.value(QStringLiteral("responseContent"));
        if (content.typeId() != QMetaType::QString) {
            throw PlatformError(QStringLiteral("Malformed reply of makeProxiedNativeRequest: no response content"));
        }
        co_return ProxiedNativeRequestResult{*status, content.toString(), QString::number(*status)};
    }
    throw HttpTransportException(method, uri, errorTextOf(reply));
}

QCoro::Task<ProxiedNativeRequestBytesResult> NativeProxiedHttpRequest::requestForBytes(QUrl uri)
{
    const QVariantMap reply = checkedReply(
        co_await VornalisPlatform::sendNativeRequest(baseRequest(uri, QStringLiteral("GET"), kBytesTimeoutSeconds)));
    if (reply.value(QStringLiteral("success")).toBool()) {
        const QVariant bytes = reply.value(QStringLiteral("responseContentAsBytes"));
        if (!statusOf(reply) || bytes.typeId() != QMetaType::QByteArray) {
            throw PlatformError(QStringLiteral("Malformed reply of makeProxiedNativeRequest: no response bytes"));
        }
        co_return ProxiedNativeRequestBytesResult{bytes.toByteArray()};
    }
    throw HttpTransportException(QStringLiteral("GET"), uri, errorTextOf(reply));
}

QCoro::Task<std::optional<QString>> NativeProxiedHttpRequest::requestForWWWAuthenticateHeader(QUrl uri)
{
    ProxiedNativeRequest request = baseRequest(uri, QStringLiteral("HEAD"), kHeaderProbeTimeoutSeconds);
    request.responseHeadersToFetch = QStringList{QStringLiteral("WWW-Authenticate")};
    const QVariantMap reply = checkedReply(co_await VornalisPlatform::sendNativeRequest(std::move(request)));
    if (!reply.value(QStringLiteral("success")).toBool()) {
        throw PlatformError(errorTextOf(reply).value_or(QStringLiteral("null")));
    }
    const QVariantMap headers = reply.value(QStringLiteral("responseHeaders")).toMap();
    const QVariant value = headers.value(QStringLiteral("WWW-Authenticate"));
    if (value.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return value.toString();
}

QCoro::Task<ProxiedNativeRequestResult> ProxiedHTTPRequest::requestForJSON(QUrl uri, QString method,
                                                                           std::optional<Json> body,
                                                                           std::optional<int> timeoutSeconds)
{
    co_return co_await NativeProxiedHttpRequest::requestForJSON(std::move(uri), std::move(method), std::move(body),
                                                                timeoutSeconds);
}

QCoro::Task<ProxiedNativeRequestBytesResult> ProxiedHTTPRequest::requestForBytes(QUrl uri)
{
    co_return co_await NativeProxiedHttpRequest::requestForBytes(std::move(uri));
}

QCoro::Task<std::optional<QString>> ProxiedHTTPRequest::requestForWWWAuthenticateHeader(QUrl uri)
{
    co_return co_await NativeProxiedHttpRequest::requestForWWWAuthenticateHeader(std::move(uri));
}

} // namespace vornalis
