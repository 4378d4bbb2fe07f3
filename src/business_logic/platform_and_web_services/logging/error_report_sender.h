#pragma once
// The HTTP function that carries error reports. Pluggable so that tests (and another transport)
// can replace it; the default posts with QNetworkAccessManager.
#include <QByteArray>
#include <QCoroTask>
#include <QUrl>
#include <chrono>
#include <functional>
#include <stdexcept>

namespace vornalis {

// Posts `body` (JSON) to `endpoint`; gives the HTTP status, or throws ErrorReportSendError when
// nothing came back within `timeout` or the transport failed. Redirects are not followed.
using ErrorReportHttpSender =
    std::function<QCoro::Task<int>(QUrl endpoint, QByteArray body, std::chrono::milliseconds timeout)>;

class ErrorReportSendError : public std::runtime_error {
public:
    explicit ErrorReportSendError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

ErrorReportHttpSender defaultErrorReportHttpSender();

} // namespace vornalis
