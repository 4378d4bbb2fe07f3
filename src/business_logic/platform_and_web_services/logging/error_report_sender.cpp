#include "business_logic/platform_and_web_services/logging/error_report_sender.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace vornalis {

namespace {

QNetworkAccessManager& manager()
{
    // Created on first use, on the event-loop thread, and kept for the life of the process.
    static auto* nam = new QNetworkAccessManager();
    return *nam;
}

QCoro::Task<int> postJson(QUrl endpoint, QByteArray body, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(timeout.count()));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(manager().post(request, body),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    // The whole exchange, not only each silence, is bounded by the time-out.
    QPointer<QNetworkReply> guarded(reply.get());
    QTimer::singleShot(timeout, reply.get(), [guarded] {
        if (guarded) {
            guarded->abort();
        }
    });
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
        throw ErrorReportSendError(QStringLiteral("error report not sent: %1").arg(reply->errorString()));
    }
    co_return status.toInt();
}

} // namespace

ErrorReportHttpSender defaultErrorReportHttpSender()
{
    return [](QUrl endpoint, QByteArray body, std::chrono::milliseconds timeout) -> QCoro::Task<int> {
        return postJson(std::move(endpoint), std::move(body), timeout);
    };
}

} // namespace vornalis
