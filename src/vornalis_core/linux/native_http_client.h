#pragma once
// Carries out the proxied HTTP requests of the Linux plug-in: the system proxy, no automatic
// redirects (a 3xx comes back to the caller as it is), the request's own time-out for the whole
// exchange, and every reply that has a status returned with its body, 4xx and 5xx included.
#include "vornalis_core/platform_interface/vornalis_core_platform.h"

#include <QCoroTask>
#include <QVariantMap>
#include <memory>

class QNetworkAccessManager;

namespace vornalis {

class NativeHttpClient {
public:
    NativeHttpClient();
    ~NativeHttpClient();
    NativeHttpClient(const NativeHttpClient&) = delete;
    NativeHttpClient& operator=(const NativeHttpClient&) = delete;

    // The reply map of "makeProxiedNativeRequest":
    //   {"success": true, "responseStatusCode", "responseContent", "responseContentAsBytes",
    //    "responseHeaders" (requested headers found, or null), "error": null} when a status came back;
    //   {"success": false, "responseStatusCode": 0, ..., "error": "<why>"} otherwise (refused,
    //   time-out, TLS failure, malformed request).
    QCoro::Task<QVariantMap> perform(ProxiedNativeRequest request);

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace vornalis
