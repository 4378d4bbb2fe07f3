#pragma once
// What the API clients call to reach a server: JSON requests (logged, server errors raised),
// byte downloads and the HTTP Basic probe of a web site.
//
// Log lines: a POST that gets a reply is logged "POST <url> -> <status>" through addLog (local line
// and breadcrumb); a GET that gets a reply "GET <url> -> <status>" in the local log only; a failure
// of either "<method> <url> -> error <failure>" in the local log only. Downloads and probes are not
// logged.
#include "business_logic/external_models/vornalis_api_response.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vornalis {

class ProxiedRequest {
public:
    // Every reply with a status below 500 is returned, 4xx included. A status of 500 or more, or a
    // body beginning "<!DOCTYPE html>", raises ServerInternalErrorException (reported first); a
    // request the transport could not carry out raises HttpTransportException.
    // `timeoutSeconds` bounds the whole exchange (default: the transport's JSON time-out).
    static QCoro::Task<VornalisApiResponse> postForJSON(QUrl uri, nlohmann::ordered_json body,
                                                        std::optional<int> timeoutSeconds = std::nullopt);
    static QCoro::Task<VornalisApiResponse> getForJSON(QUrl uri);
    // The body's bytes whatever the status; HttpTransportException when nothing came back.
    static QCoro::Task<QByteArray> getBytes(QUrl uri);
    // True when an "https" address answers a HEAD request with a WWW-Authenticate header that
    // contains "Basic". Never raises: any failure of the probe is false.
    static QCoro::Task<bool> isHTTPBasicUrl(QUrl uri);
};

} // namespace vornalis
