#pragma once
// Builds the plug-in's "makeProxiedNativeRequest" call for the three kinds of request (JSON, raw
// bytes, header probe) and reads its reply. A reply that is missing or has no boolean "success" is
// malformed (PlatformError); a request the plug-in did not carry out raises HttpTransportException.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vornalis {

struct ProxiedNativeRequestResult {
    qint64 statusCode = 0;
    QString responseContent;
    QString reasonPhrase; // the status code in decimal: the plug-in sends no reason phrase
};

struct ProxiedNativeRequestBytesResult {
    QByteArray responseContentAsBytes;
};

class NativeProxiedHttpRequest {
public:
    static constexpr int kJsonTimeoutSeconds = 10;
    static constexpr int kBytesTimeoutSeconds = 10;
    static constexpr int kHeaderProbeTimeoutSeconds = 3;

    // `method` is "POST" or "GET"; `body` is sent (compact JSON) only when given. The whole
    // exchange is bounded by `timeoutSeconds` (default kJsonTimeoutSeconds).
    static QCoro::Task<ProxiedNativeRequestResult> requestForJSON(QUrl uri, QString method,
                                                                  std::optional<nlohmann::ordered_json> body,
                                                                  std::optional<int> timeoutSeconds = std::nullopt);
    static QCoro::Task<ProxiedNativeRequestBytesResult> requestForBytes(QUrl uri);
    // The "WWW-Authenticate" value of a HEAD reply, or nothing; a failed probe raises PlatformError.
    static QCoro::Task<std::optional<QString>> requestForWWWAuthenticateHeader(QUrl uri);
};

// The transport seam the API clients go through; every call forwards to NativeProxiedHttpRequest.
class ProxiedHTTPRequest {
public:
    static QCoro::Task<ProxiedNativeRequestResult> requestForJSON(QUrl uri, QString method,
                                                                  std::optional<nlohmann::ordered_json> body,
                                                                  std::optional<int> timeoutSeconds = std::nullopt);
    static QCoro::Task<ProxiedNativeRequestBytesResult> requestForBytes(QUrl uri);
    static QCoro::Task<std::optional<QString>> requestForWWWAuthenticateHeader(QUrl uri);
};

} // namespace vornalis
