/*
 * Sends one HTTP or HTTPS request for each perform call through a shared QNetworkAccessManager and
 * answers with a map. The call builds and checks the URL, sets the headers, picks the body, sends,
 * waits up to the time limit and then reads the reply. An answer from the server counts as success
 * whatever its status, so a 404 is a success with status code 404. The failure map stands for a
 * bad address, an unsupported method, a timeout or a transport error without an HTTP status.
 */
#include "vornalis_core/linux/native_http_client.h"

#include "vornalis_core/linux/tcp_no_delay.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <chrono>

namespace vornalis {

namespace {

// Has the same six keys as the success reply at the end of perform, so a reader of the map finds
// every entry either way. Keep the two in step.
QVariantMap failure(const QString& error)
{
    return {
        {QStringLiteral("success"), false},
        {QStringLiteral("responseStatusCode"), 0},
        {QStringLiteral("responseContent"), QVariant()},
        {QStringLiteral("responseContentAsBytes"), QVariant()},
        {QStringLiteral("responseHeaders"), QVariant()},
        {QStringLiteral("error"), error},
    };
}

// The URL from its parts; "path" may carry "?" and an already encoded query.
QUrl buildUrl(const ProxiedNativeRequest& request)
{
    QUrl url;
    url.setScheme(request.scheme);
    url.setHost(request.host);
    // Zero or a negative port leaves the port unset, and the scheme's default applies.
    if (request.port > 0) {
        url.setPort(request.port);
    }
    // The path "/a/b?x=1" splits at index 4 into the path "/a/b" and the query "x=1". Left whole,
    // setPath would encode the question mark as "%3F". Later question marks stay in the query.
    const qsizetype question = request.path.indexOf(QLatin1Char('?'));
    if (question < 0) {
        // Tolerant mode keeps existing percent-encoding; the default decoded mode would turn "%20"
        // into "%2520".
        url.setPath(request.path, QUrl::TolerantMode);
    } else {
        url.setPath(request.path.left(question), QUrl::TolerantMode);
        url.setQuery(request.path.mid(question + 1), QUrl::TolerantMode);
    }
    return url;
}

// The system's proxy settings, except for this machine's own addresses, which no proxy can reach.
class SystemProxyFactory final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        if (host.compare(u"localhost", Qt::CaseInsensitive) == 0 || (!address.isNull() && address.isLoopback())) {
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        }
        return systemProxyForQuery(query);
    }
};

} // namespace

NativeHttpClient::NativeHttpClient() : m_manager(std::make_unique<QNetworkAccessManager>())
{
    // The manager takes ownership of the factory.
    m_manager->setProxyFactory(new SystemProxyFactory());
    // A redirect answer goes back to the caller with its own status instead of being followed.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // perform owns each reply and reads it after it has finished, so the manager must not delete
    // it.
    m_manager->setAutoDeleteReplies(false);
    // A request's body must not wait for the server to acknowledge its header.
    sendWithoutDelayOnEveryTcpConnection();
}

NativeHttpClient::~NativeHttpClient() = default;

QCoro::Task<QVariantMap> NativeHttpClient::perform(ProxiedNativeRequest request)
{
    const QUrl url = buildUrl(request);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        // User name and password are removed so that they do not end up in the error text.
        co_return failure(QStringLiteral("Invalid request address: ") + url.toString(QUrl::RemoveUserInfo));
    }

    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (auto it = request.headers.constBegin(); it != request.headers.constEnd(); ++it) {
        networkRequest.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    // Set after the loop, so it replaces an "Accept" entry from the headers map.
    if (request.acceptHeader) {
        networkRequest.setRawHeader("Accept", request.acceptHeader->toUtf8());
    }

    QByteArray body;
    // Bytes win over text when both are given.
    if (request.dataBytes) {
        body = *request.dataBytes;
    } else if (request.data) {
        body = request.data->toUtf8();
    }
    const QByteArray method = request.method.toUtf8();
    QNetworkReply* raw = nullptr;
    // The comparison is exact, so "get" is unsupported. A body given with GET or HEAD is not sent,
    // and DELETE is accepted without a body.
    if (method == "GET") {
        raw = m_manager->get(networkRequest);
    } else if (method == "HEAD") {
        raw = m_manager->head(networkRequest);
    } else if (method == "POST") {
        raw = m_manager->post(networkRequest, body);
    } else if (method == "PUT") {
        raw = m_manager->put(networkRequest, body);
    } else if (method == "DELETE" && body.isEmpty()) {
        raw = m_manager->deleteResource(networkRequest);
    } else {
        co_return failure(QStringLiteral("Unsupported request method: ") + request.method);
    }
    // Frees the reply on every way out from here. It uses deleteLater because the coroutine can
    // resume inside one of the reply's own signals, where deleting it at once could crash.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });

    // Zero or less is raised to one second, so 0 waits 1000 ms and 30 waits 30000 ms. The LL
    // suffix makes the product 64-bit, so that large values do not overflow int.
    const auto timeout = std::chrono::milliseconds(std::max(1, request.timeoutSeconds) * 1000LL);
    const bool finished = co_await qCoro(reply.get()).waitForFinished(timeout);
    if (!finished) {
        // A timed-out wait does not stop the transfer by itself.
        reply->abort();
        co_return failure(QStringLiteral("Request timed out after %1 s").arg(request.timeoutSeconds));
    }

    // The status decides, not reply->error(), because Qt also reports an error for answers such as
    // 404.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() <= 0) {
        // A name that does not resolve is worded as the other platforms word it, so that the
        // stories can tell it from other transport failures.
        if (reply->error() == QNetworkReply::HostNotFoundError) {
            co_return failure(QStringLiteral("Failed host lookup: '%1'").arg(reply->url().host()));
        }
        co_return failure(reply->errorString());
    }

    const QByteArray content = reply->readAll();
    QVariant responseHeaders;
    // The entry stays null when no headers were asked for, and is a map, possibly empty,
    // otherwise. Qt matches header names without regard to case, but the result uses the caller's
    // spelling: asking for "etag" finds "ETag" and stores it as "etag".
    if (!request.responseHeadersToFetch.isEmpty()) {
        QVariantMap found;
        for (const QString& name : request.responseHeadersToFetch) {
            const QByteArray rawName = name.toUtf8();
            if (reply->hasRawHeader(rawName)) {
                found.insert(name, QString::fromUtf8(reply->rawHeader(rawName)));
            }
        }
        responseHeaders = found;
    }
    // The body is given twice because fromUtf8 replaces invalid sequences; binary content survives
    // just in responseContentAsBytes.
    co_return QVariantMap{
        {QStringLiteral("success"), true},
        {QStringLiteral("responseStatusCode"), status.toInt()},
        {QStringLiteral("responseContent"), QString::fromUtf8(content)},
        {QStringLiteral("responseContentAsBytes"), content},
        {QStringLiteral("responseHeaders"), responseHeaders},
        {QStringLiteral("error"), QVariant()},
    };
}

} // namespace vornalis
