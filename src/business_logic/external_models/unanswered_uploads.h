#pragma once
// The creations that uploads of an organisation vault, or of one of its shared vaults, carried
// while no answer told whether the server took them (a gateway's 504, a time-out, a process killed
// while it waited). The server takes an upload whole or not at all, so such an upload may be
// there. The next replay of the queue over the server's content recognises it by what it created,
// as it created it: each creation under the identifier the upload gave it, with the values it had
// then. A creation found there is not made a second time, however the element was edited, moved
// or locked away since. One found proves taken one of the uploads that carried it as it is held,
// and with it every creation they all carried, which a colleague may have changed meanwhile: a
// replay that failed carries again what the lost upload before it did, so a creation both carried
// does not say which of the two was taken, and a creation only the replay carried is made unless
// the server holds it.
#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/vornalis_event.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vornalis {

// From the identifier a queued creation names to the one it has in another content.
using IdRemapping = QHash<QString, QString>;

class UnansweredUploads {
public:
    // The element a creation of `kind` made under `id` in a content, in its JSON form; null when
    // that content holds none.
    using ElementOf = std::function<JsonObject(EventKind kind, const QString& id)>;

    bool isEmpty() const { return m_uploads.isEmpty(); }

    // Remembers the creations among `events` as the upload about to be sent carries them:
    // `uploadedIds` gives the identifiers the upload uses (the queue's own when absent), and
    // `uploaded` reads the elements from the content uploaded. Answers false (remembering
    // nothing) when no event creates an element.
    bool remember(const QList<VornalisEvent>& events, const IdRemapping& uploadedIds, const ElementOf& uploaded);
    // The last upload remembered was refused by the server, which then holds nothing of it.
    void forgetLast();
    // The identifiers under which uploads carried the queue's creation `queuedId` (none when no
    // upload whose answer never came carried it).
    QStringList uploadedIdsOf(const QString& queuedId) const;
    // Keeps what is known of the creations `queue` still holds, and nothing else.
    void keepOnly(const QList<VornalisEvent>& queue);
    // The queue's creations now name other identifiers.
    void followQueue(const IdRemapping& remapping);

    // The creations of `queue` that `onServer` holds already, each to the identifier it has
    // there (the same one when it kept it): for each creation it holds with the values it was
    // uploaded with, every creation that all the uploads carrying it so carried.
    IdRemapping recognisedIn(const QList<VornalisEvent>& queue, const ElementOf& onServer) const;

    // [[{"queuedId", "uploadedId", "element"}, ...], ...]: one list per upload, oldest first.
    Json toJson() const;
    // JsonTypeError / JsonFormatError for a value of another shape.
    static UnansweredUploads fromJson(const Json& list);

    bool operator==(const UnansweredUploads&) const = default;

private:
    struct Creation {
        QString queuedId;
        QString uploadedId;
        JsonObject element; // null when a later change of the same upload removed it
        bool operator==(const Creation&) const = default;
    };
    QList<QList<Creation>> m_uploads;
};

} // namespace vornalis
