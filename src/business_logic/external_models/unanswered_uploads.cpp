/*
 * Records what each upload carried: the queued identifier of every creation, the identifier it was
 * sent under and the element as sent. remember adds an upload and forgetLast takes the newest
 * back, while followQueue and keepOnly hold the record in step with a changing queue. recognisedIn
 * compares it with the server's elements and returns, for creations found to be made already, a
 * remapping from queued to uploaded identifiers. toJson and fromJson carry the record through
 * storage, where the order of uploads matters. remember stores queued identifiers without the
 * shared vault's prefix.
 */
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
    // Keyed by the bare identifier, so creations of "sv12/4" and "4" share one entry, and the
    // later event's kind stands.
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

// Returns whether an upload was added. Events without a creation add nothing, so forgetLast may be
// paired only with a call that returned true; otherwise it would drop an earlier upload.
bool UnansweredUploads::remember(const QList<VornalisEvent>& events, const IdRemapping& uploadedIds,
                                 const ElementOf& uploaded)
{
    QList<Creation> upload;
    for (const VornalisEvent& event : events) {
        if (const std::optional<CreationEvent> creation = event.asCreationEvent()) {
            const QString queued = bare(creation->elId);
            // An identifier missing from the remapping was sent unchanged. With 4 mapped to 9, an
            // event for "sv12/4" is stored as queued 4 and sent 9, and the element is then asked
            // for under 9.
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

// Expects the bare identifier, as remember stores it. The results run from the oldest upload to
// the newest without repeats, and an unknown identifier gives an empty list.
QStringList UnansweredUploads::uploadedIdsOf(const QString& queuedId) const
{
    QStringList ids;
    for (const QList<Creation>& upload : m_uploads) {
        for (const Creation& creation : upload) {
            if (creation.queuedId == queuedId && !ids.contains(creation.uploadedId)) {
                ids.append(creation.uploadedId);
            }
        }
    }
    return ids;
}

// Drops single creations first and then the uploads left with none. When the queue has been
// renumbered, followQueue has to run before this, or creations still under their old identifiers
// would be taken for gone.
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
            // Only the queued side moves; the uploaded identifier still says where the server
            // would hold the element. Each creation is looked up once by its old value, so a swap
            // of 1 and 2 works without chaining.
            creation.queuedId = remapping.value(creation.queuedId, creation.queuedId);
        }
    }
}

IdRemapping UnansweredUploads::recognisedIn(const QList<VornalisEvent>& queue, const ElementOf& onServer) const
{
    const QHash<QString, EventKind> queued = creationsOf(queue);
    // True when the creation is still queued and the server's element under the uploaded
    // identifier equals the one sent. A creation recorded without an element is never evidence by
    // itself. The order matters: the kind is dereferenced only once it has been found.
    const auto held = [&](const Creation& creation) {
        const auto kind = queued.constFind(creation.queuedId);
        return kind != queued.cend() && !creation.element.json().is_null()
            && onServer(*kind, creation.uploadedId) == creation.element;
    };
    // Compares the identifier sent and the element, not the queued identifier, since those two are
    // what the server could have received.
    const auto carries = [](const QList<Creation>& upload, const Creation& creation) {
        return std::any_of(upload.cbegin(), upload.cend(), [&creation](const Creation& carried) {
            return carried.uploadedId == creation.uploadedId && carried.element == creation.element;
        });
    };
    // Example: one upload carried 4 as 9 and 5 as 10, and a second carried 4 as 9 with the same
    // element, and 6 as 11. If the server holds only 9 unchanged, both uploads are carriers, so 4
    // is recognised but 5 and 6 are not. Had the first upload been the only one, 5 would be
    // recognised too, even with its element changed on the server.
    IdRemapping recognised;
    for (qsizetype at = 0; at < m_uploads.size(); ++at) {
        const QList<Creation>& upload = m_uploads.at(at);
        for (const Creation& creation : upload) {
            if (!held(creation)) {
                continue;
            }
            // One of the uploads that carried it as it is held was taken, whole: a replay that
            // failed carries what the lost upload before it did, under the same identifiers and
            // with the same values, so finding it does not say which. The creations they all
            // carried are made whichever it was, however a colleague changed them since; any
            // other is made unless the server holds it.
            QList<qsizetype> carriers;
            for (qsizetype other = 0; other < m_uploads.size(); ++other) {
                // The upload being examined always counts as a carrier, so the list is never empty
                // and the test below cannot pass for want of uploads.
                if (other == at || carries(m_uploads.at(other), creation)) {
                    carriers.append(other);
                }
            }
            for (const Creation& made : upload) {
                if (queued.contains(made.queuedId) && std::all_of(carriers.cbegin(), carriers.cend(), [&](qsizetype c) {
                        return carries(m_uploads.at(c), made);
                    })) {
                    // If several uploads lead to the same queued identifier, the entry of the
                    // latest replaces the earlier ones.
                    recognised.insert(made.queuedId, made.uploadedId);
                }
            }
        }
    }
    return recognised;
}

// Writes one inner list per upload, oldest first. That order has to survive storage, because
// forgetLast removes from the end.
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

// Fills a local object and returns it only when the whole list has been read, so a bad entry
// throws without leaving a partial record behind.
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
            // A missing element is read as null, which recognisedIn does not accept as evidence.
            // The conditional yields a temporary, and binding it to the reference keeps it alive
            // to the end of the loop body.
            const Json& element = item.contains("element") ? item.at("element") : Json(nullptr);
            if (!element.is_object() && !element.is_null()) {
                throw badShape(QStringLiteral("An uploaded element is not an object"));
            }
            upload.append(Creation{json::readString(item, "queuedId"), json::readString(item, "uploadedId"),
                                   JsonObject(element)});
        }
        // Empty uploads are left out, as remember and keepOnly also do.
        if (!upload.isEmpty()) {
            out.m_uploads.append(std::move(upload));
        }
    }
    return out;
}

} // namespace vornalis
