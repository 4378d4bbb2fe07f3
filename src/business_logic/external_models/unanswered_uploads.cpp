#include "business_logic/external_models/unanswered_uploads.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vornalis {

namespace {

// A shared vault's events may name its elements with the shared vault's prefix ("sv12/4" is "4").
QString bare(const QString& id) { return id.mid(id.lastIndexOf(QLatin1Char('/')) + 1); }

// The creations of the queue, by the identifier they name.
QHash<QString, EventKind> creationsOf(const QList<VornalisEvent>& queue)
{
    QHash<QString, EventKind> out;
    for (const VornalisEvent& event : queue) {
        if (const std::optional<CreationEvent> creation = event.asCreationEvent()) {
            out.insert(bare(creation->elId), event.kind());
        }
    }
    return out;
}

JsonFormatError badShape(const QString& message)
{
    return JsonFormatError(QStringLiteral("uploads"), QStringLiteral("UnansweredUploads"), message);
}

} // namespace

bool UnansweredUploads::remember(const QList<VornalisEvent>& events, const IdRemapping& uploadedIds,
                                 const ElementOf& uploaded)
{
    QList<Creation> upload;
    for (const VornalisEvent& event : events) {
        if (const std::optional<CreationEvent> creation = event.asCreationEvent()) {
            const QString queued = bare(creation->elId);
            const QString sent = uploadedIds.value(queued, queued);
            upload.append(Creation{queued, sent, uploaded(event.kind(), sent)});
        }
    }
    if (upload.isEmpty()) {
        return false;
    }
    m_uploads.append(std::move(upload));
    return true;
}

void UnansweredUploads::forgetLast()
{
    if (!m_uploads.isEmpty()) {
        m_uploads.removeLast();
    }
}

void UnansweredUploads::keepOnly(const QList<VornalisEvent>& queue)
{
    const QHash<QString, EventKind> queued = creationsOf(queue);
    for (QList<Creation>& upload : m_uploads) {
        upload.removeIf([&queued](const Creation& creation) { return !queued.contains(creation.queuedId); });
    }
    m_uploads.removeIf([](const QList<Creation>& upload) { return upload.isEmpty(); });
}

void UnansweredUploads::followQueue(const IdRemapping& remapping)
{
    for (QList<Creation>& upload : m_uploads) {
        for (Creation& creation : upload) {
            creation.queuedId = remapping.value(creation.queuedId, creation.queuedId);
        }
    }
}

IdRemapping UnansweredUploads::recognisedIn(const QList<VornalisEvent>& queue, const ElementOf& onServer) const
{
    const QHash<QString, EventKind> queued = creationsOf(queue);
    const auto held = [&](const Creation& creation) {
        const auto kind = queued.constFind(creation.queuedId);
        return kind != queued.cend() && !creation.element.json().is_null()
            && onServer(*kind, creation.uploadedId) == creation.element;
    };
    // Whether an upload other than the one at `at` carried this creation as it did: the server
    // holding it then proves neither of them (a replay that failed carries what the lost upload
    // did, under the same identifier and with the same values).
    const auto carriedElsewhere = [this](qsizetype at, const Creation& creation) {
        for (qsizetype other = 0; other < m_uploads.size(); ++other) {
            const QList<Creation>& upload = m_uploads.at(other);
            if (other != at && std::any_of(upload.cbegin(), upload.cend(), [&creation](const Creation& carried) {
                    return carried.uploadedId == creation.uploadedId && carried.element == creation.element;
                })) {
                return true;
            }
        }
        return false;
    };
    IdRemapping recognised;
    IdRemapping heldAsUploaded;
    for (qsizetype at = 0; at < m_uploads.size(); ++at) {
        const QList<Creation>& upload = m_uploads.at(at);
        bool taken = false;
        for (const Creation& creation : upload) {
            if (held(creation)) {
                heldAsUploaded.insert(creation.queuedId, creation.uploadedId);
                taken = taken || !carriedElsewhere(at, creation);
            }
        }
        if (!taken) {
            continue;
        }
        // The server took this upload whole: its other creations are its too, however a colleague
        // changed them since (a later upload that the server took too was made over this one: it
        // names the same elements, or ones it made itself).
        for (const Creation& creation : upload) {
            if (queued.contains(creation.queuedId)) {
                recognised.insert(creation.queuedId, creation.uploadedId);
            }
        }
    }
    // A creation the server holds as it was uploaded is there under that identifier, whichever
    // upload made it.
    recognised.insert(heldAsUploaded);
    return recognised;
}

Json UnansweredUploads::toJson() const
{
    Json list = Json::array();
    for (const QList<Creation>& upload : m_uploads) {
        Json creations = Json::array();
        for (const Creation& creation : upload) {
            Json item = Json::object();
            item["queuedId"] = json::write(creation.queuedId);
            item["uploadedId"] = json::write(creation.uploadedId);
            item["element"] = creation.element.json();
            creations.push_back(std::move(item));
        }
        list.push_back(std::move(creations));
    }
    return list;
}

UnansweredUploads UnansweredUploads::fromJson(const Json& list)
{
    if (!list.is_array()) {
        throw badShape(QStringLiteral("The uploads are not a list"));
    }
    UnansweredUploads out;
    for (const Json& creations : list) {
        if (!creations.is_array()) {
            throw badShape(QStringLiteral("An upload is not a list"));
        }
        QList<Creation> upload;
        for (const Json& item : creations) {
            json::requireObject(item, "UnansweredUploads");
            const Json& element = item.contains("element") ? item.at("element") : Json(nullptr);
            if (!element.is_object() && !element.is_null()) {
                throw badShape(QStringLiteral("An uploaded element is not an object"));
            }
            upload.append(Creation{json::readString(item, "queuedId"), json::readString(item, "uploadedId"),
                                   JsonObject(element)});
        }
        if (!upload.isEmpty()) {
            out.m_uploads.append(std::move(upload));
        }
    }
    return out;
}

} // namespace vornalis
