#pragma once
// Every reply that the HTTP transport hands to a route.
#include <QString>
#include <optional>

namespace vornalis {

struct VornalisApiResponse {
    QString url; // the address called
    QString body; // the reply body
    qint64 statusCode = 0;
    std::optional<QString> reasonPhrase;

    bool operator==(const VornalisApiResponse&) const = default;
    QString toString() const
    {
        return QStringLiteral("VornalisApiResponse(url: %1, body: %2, statusCode: %3, reasonPhrase: %4)")
            .arg(url, body, QString::number(statusCode), reasonPhrase.value_or(QStringLiteral("null")));
    }
};

} // namespace vornalis
