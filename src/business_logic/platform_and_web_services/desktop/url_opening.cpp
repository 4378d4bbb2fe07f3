/*
 * Turns an address and optional parameters into one URL, lets it through only if its scheme is a
 * web one, and passes it to the installed launcher; a refusal at either step leaves as an
 * exception. The other functions only compute addresses and open nothing: the site's base address
 * comes from a stored setting with a built-in fallback.
 */
#include "business_logic/platform_and_web_services/desktop/url_opening.h"

#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "vornalis_core/platform_interface/desktop_services.h"
#include "vornalis_core/platform_interface/platform_error.h"

#include <QStringList>

namespace vornalis {

QUrl buildUrlToOpen(const QString& address, const std::optional<QueryParameters>& queryParameters)
{
    QUrl url = parseUnsafeUri(address);
    if (queryParameters) {
        QStringList pairs;
        for (const auto& [key, value] : *queryParameters) {
            pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                         + QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        // The pairs are already encoded, so a value such as "a&b" arrives here as "a%26b" and
        // cannot split into two parameters. An empty list still drops the query the address had.
        url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

QCoro::Task<void> serviceOpenUrl(QString address, std::optional<QueryParameters> queryParameters)
{
    const QUrl url = buildUrlToOpen(address, queryParameters);
    const QString scheme = url.scheme().toLower();
    // Checked on the parsed URL and before the launcher is looked up, so a refused scheme is
    // reported as such even where no launcher is installed.
    if (scheme != u"http" && scheme != u"https") {
        throw UnsupportedUrlSchemeException(scheme);
    }
    UrlLauncher* launcher = UrlLauncher::installed();
    if (!launcher) {
        throw PlatformError(QStringLiteral("No browser can be reached"));
    }
    if (!launcher->openUrl(url)) {
        throw PlatformError(QStringLiteral("The browser could not open the address"));
    }
    co_return;
}

QString defaultMakerWebsiteBaseUrl() { return QStringLiteral("https://www.vornalis.com"); }

QCoro::Task<QString> makerWebsiteBaseUrl()
{
    const std::optional<QString> configured =
        co_await SimpleStorage::getString(QString::fromLatin1(kMakerWebsiteBaseUrlKey));
    // A setting of blanks alone counts as unset.
    if (configured && !configured->trimmed().isEmpty()) {
        co_return configured->trimmed();
    }
    co_return defaultMakerWebsiteBaseUrl();
}

QString getTermsOfServiceUrl(const QString& language)
{
    return api::defaultPersonalServerBaseUrl() + QStringLiteral("/terms-of-service/") + language
        + QStringLiteral("/20210621.pdf");
}

QString getPrivacyPolicyUrl(const QString& language)
{
    return api::defaultPersonalServerBaseUrl() + QStringLiteral("/privacy-policy/") + language
        + QStringLiteral("/2023-07-24.pdf");
}

} // namespace vornalis
