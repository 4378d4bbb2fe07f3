#pragma once
// Opening web addresses in the user's browser, and the addresses of the maker's pages.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

namespace vornalis {

using QueryParameters = QList<std::pair<QString, QString>>;

// The address read leniently (parseUnsafeUri, so "example.com" opens as https), its query
// replaced by the parameters when given (in their order, each "key=value", both percent-encoded,
// joined by "&").
QUrl buildUrlToOpen(const QString& address, const std::optional<QueryParameters>& queryParameters);

// Opens buildUrlToOpen(...) in the browser. Only web addresses are opened: any scheme but http and
// https (file:, javascript:, a custom scheme...) is refused with UnsupportedUrlSchemeException,
// which the screens show. A desktop that cannot open the address fails with PlatformError.
QCoro::Task<void> serviceOpenUrl(QString address, std::optional<QueryParameters> queryParameters = std::nullopt);

// Settings key of the maker's web-site base address (scheme and host, no trailing "/").
inline constexpr const char* kMakerWebsiteBaseUrlKey = "MAKER_WEBSITE_BASE_URL";
QString defaultMakerWebsiteBaseUrl();
// The setting when it holds a non-empty text, else the built-in address.
QCoro::Task<QString> makerWebsiteBaseUrl();

// The legal documents, on the host of the built-in personal server; `language` is "en" or "fr".
QString getTermsOfServiceUrl(const QString& language);
QString getPrivacyPolicyUrl(const QString& language);

} // namespace vornalis
