/*
 * Builds descriptors from a bare secret, a link's query or stored JSON, and writes them back as
 * JSON. Absent parameters stay empty on each route, because the defaults are applied when a code
 * is computed. The converter handles the compact object, and the two helpers in model wrap it for
 * record fields that may hold no descriptor.
 */
#include "business_logic/external_models/totp_url_descriptor.h"

#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/external_models/record_text.h"

#include <QHash>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace vornalis {

namespace {
// A missing parameter gives nothing, while one that is present must parse: "digits=" with no value
// throws, as does a number beyond 64 bits. The range is not judged here, so 0 or -5 is passed on.
std::optional<std::int64_t> decimalParameter(const QUrlQuery& query, const QString& name)
{
    if (!query.hasQueryItem(name)) {
        return std::nullopt;
    }
    const QString value = query.queryItemValue(name, QUrl::FullyDecoded);
    bool ok = false;
    const qlonglong parsed = value.trimmed().toLongLong(&ok, 10);
    if (!ok) {
        throw ModelFormatError(QStringLiteral("Invalid radix-10 number: %1").arg(value));
    }
    return parsed;
}
} // namespace

TotpUrlDescriptor TotpUrlDescriptor::fromSecret(const QString& secret) { return TotpUrlDescriptor{secret, {}, {}, {}}; }

TotpUrlDescriptor TotpUrlDescriptor::fromValidatedUri(const QUrl& uri)
{
    const QUrlQuery query(uri);
    if (!query.hasQueryItem(QStringLiteral("secret"))) {
        throw ModelFormatError(QStringLiteral("Missing secret in one-time password link"));
    }
    TotpUrlDescriptor out;
    // Full decoding turns an escaped %3D back into "=", the padding that the Base32 decoder skips.
    out.secret = query.queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("algorithm"))) {
        out.algorithm = query.queryItemValue(QStringLiteral("algorithm"), QUrl::FullyDecoded);
    }
    out.digits = decimalParameter(query, QStringLiteral("digits"));
    out.period = decimalParameter(query, QStringLiteral("period"));
    return out;
}

// Covers the four fields that the defaulted equality compares, so equal descriptors hash alike.
// The added 1 separates a present zero from an absent value: digits of 0 contribute 1, absent
// digits 0, and digits of 6 contribute 187.
std::size_t qHash(const TotpUrlDescriptor& value, std::size_t seed) noexcept
{
    std::size_t h = model::hashCombine(seed, qHash(value.secret));
    h = model::hashCombine(h, value.algorithm ? qHash(*value.algorithm) + 1 : 0);
    h = model::hashCombine(h, value.digits ? std::size_t(*value.digits) * 31 + 1 : 0);
    h = model::hashCombine(h, value.period ? std::size_t(*value.period) * 31 + 1 : 0);
    return h;
}

// The one-letter keys are shared with fromJson, so a key changed on one side has to change on the
// other, and descriptors already stored keep the old one.
Json TotpDescriptorConverter::toJson(const TotpUrlDescriptor& descriptor)
{
    Json out = Json::object();
    model::append(out, "s", json::write(descriptor.secret));
    if (descriptor.algorithm) {
        model::append(out, "a", json::write(*descriptor.algorithm));
    }
    if (descriptor.digits) {
        model::append(out, "d", Json(*descriptor.digits));
    }
    if (descriptor.period) {
        model::append(out, "p", Json(*descriptor.period));
    }
    return out;
}

// Only the secret goes through a required read; the optional readers match the keys that toJson
// leaves out.
TotpUrlDescriptor TotpDescriptorConverter::fromJson(const Json& object)
{
    json::requireObject(object, "totp");
    TotpUrlDescriptor out;
    out.secret = json::readString(object, "s");
    out.algorithm = json::readOptionalString(object, "a");
    out.digits = model::readOptionalStrictInt(object, "d");
    out.period = model::readOptionalStrictInt(object, "p");
    return out;
}

namespace model {

std::optional<TotpUrlDescriptor> readOptionalTotp(const Json& obj, std::string_view key)
{
    const Json* value = json::readOptionalObject(obj, key);
    if (!value) {
        return std::nullopt;
    }
    return TotpDescriptorConverter::fromJson(*value);
}

Json writeOptionalTotp(const std::optional<TotpUrlDescriptor>& value)
{
    // An absent descriptor is written as an explicit null, unlike an absent parameter inside one,
    // so the record's own key is still written.
    return value ? TotpDescriptorConverter::toJson(*value) : Json(nullptr);
}

} // namespace model
} // namespace vornalis
