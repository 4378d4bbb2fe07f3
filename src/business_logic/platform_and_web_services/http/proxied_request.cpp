#include "business_logic/platform_and_web_services/http/proxied_request.h"

#include "business_logic/platform_and_web_services/http/native_proxied_http_request.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "vornalis_core/platform_interface/platform_error.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

const QString kHtmlPage = QStringLiteral("<!DOCTYPE html>");

// The local log only: no breadcrumb.
void writeLocalLog(const QString& text) { LocalLogger::log(text); }

// The address as it appears in the log: never with user information.
QString logUrl(const QUrl& uri) { return uriText(uri.adjusted(QUrl::RemoveUserInfo)); }

bool isServerError(const ProxiedNativeRequestResult& result)
{
    return result.responseContent.startsWith(kHtmlPage) || result.statusCode >= 500;
}

// Shared by POST and GET: request, log the reply, raise server errors, log failures.
QCoro::Task<VornalisApiResponse> requestForJson(QUrl uri, QString method, std::optional<Json> body,
                                                std::optional<int> timeoutSeconds)
{
    const bool isPost = method == u"POST";
    try {
        const ProxiedNativeRequestResult result =
            co_await ProxiedHTTPRequest::requestForJSON(uri, method, std::move(body), timeoutSeconds);
        const QString line =
            method + QLatin1Char(' ') + logUrl(uri) + QStringLiteral(" -> ") + QString::number(result.statusCode);
        if (isPost) {
            addLog(line);
        } else {
            writeLocalLog(line);
        }
        if (isServerError(result)) {
            auto error = std::make_exception_ptr(
                ServerInternalErrorException(result.statusCode, result.responseContent, uriText(uri)));
            reportExceptionInBackground(error, isPost ? QStringLiteral("postForJson") : QStringLiteral("getForJSON"));
            std::rethrow_exception(error);
        }
        co_return VornalisApiResponse{uriText(uri), result.responseContent, result.statusCode, result.reasonPhrase};
    } catch (...) {
        writeLocalLog(method + QLatin1Char(' ') + logUrl(uri) + QStringLiteral(" -> error ")
                      + failureText(std::current_exception()));
        throw;
    }
}

} // namespace

QCoro::Task<VornalisApiResponse> ProxiedRequest::postForJSON(QUrl uri, Json body, std::optional<int> timeoutSeconds)
{
    co_return co_await requestForJson(std::move(uri), QStringLiteral("POST"), std::move(body), timeoutSeconds);
}

QCoro::Task<VornalisApiResponse> ProxiedRequest::getForJSON(QUrl uri)
{
    co_return co_await requestForJson(std::move(uri), QStringLiteral("GET"), std::nullopt, std::nullopt);
}

QCoro::Task<QByteArray> ProxiedRequest::getBytes(QUrl uri)
{
    const ProxiedNativeRequestBytesResult result = co_await ProxiedHTTPRequest::requestForBytes(std::move(uri));
    co_return result.responseContentAsBytes;
}

QCoro::Task<bool> ProxiedRequest::isHTTPBasicUrl(QUrl uri)
{
    if (uri.scheme() != u"https") {
        co_return false;
    }
    std::optional<QString> header;
    try {
        header = co_await ProxiedHTTPRequest::requestForWWWAuthenticateHeader(std::move(uri));
    } catch (...) {
        co_return false;
    }
    co_return header && header->contains(QStringLiteral("Basic"));
}

} // namespace vornalis
