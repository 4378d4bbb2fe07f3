#pragma once
// Events of a personal vault's log as the personal server hands them back (a synchronisation pull,
// the whole log of a restored vault), decrypted with the vault's sync key.
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/helpers/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>

#include <exception>
#include <optional>
#include <vector>

namespace vornalis {

// One server event once decrypted: its JSON object; nothing when it does not authenticate (left
// out without a report); or the failure of a text that cannot be read (malformed, not a JSON object).
struct PulledEvent {
    std::optional<Json> object;
    std::exception_ptr failure;
};

// Decrypts and decodes server events off the interface thread, on several threads at once: a pull
// can bring tens of thousands of events. The result has one entry per event, in order; a failure is
// kept at its place, so that the events before it can still be taken in.
QCoro::Task<std::vector<PulledEvent>> decryptServerEvents(QList<ServerEventResponse> events, QByteArray key);

// The server's form of events to send: each one's JSON text (for an unknown event, the object it was
// read from) encrypted with the sync key, in order, worked out off the interface thread.
QCoro::Task<std::vector<QString>> encryptEventsForServer(std::vector<VornalisEvent> events, QByteArray key);

// The whole log in order: the stored events by ascending index, then the queue.
std::vector<VornalisEvent> eventsInLogOrder(const EventMap& eventList, const QList<VornalisEvent>& eventQueue);

// --- The exchange of a log with the personal server, the same for a personal vault and for a
// personal shared vault ---

// The edits whose older local copies a newer remote edit of the same element supersedes. Password
// and connector-data edits are never dropped: both stay in the log (the password history needs them).
bool isConflictResolvedKind(EventKind kind);

// Takes a pulled event into the log under its index: queued copies equal to it leave the queue,
// and so do older queued edits of the same kind and element that it supersedes.
void mergePulledEvent(EventMap& eventList, QList<VornalisEvent>& eventQueue, const VornalisEvent& event,
                      std::int64_t eventIndex);

// A server index far beyond the log would be stored, and every later status would list the whole
// gap below it as missing: a broken or hostile server could make every later synchronisation run
// out of memory. Such a pull is refused before anything is taken in.
void requirePlausibleIndexes(const QList<ServerEventResponse>& events, std::int64_t lastIndexHeld);

// The server must give one index to each queued event sent, under exactly the temporary ids sent,
// and never the same index twice; anything else would file events under the wrong index
// (IncompleteServerUpdateException).
void checkInsertedEventIds(const QMap<std::int64_t, std::int64_t>& inserted, std::size_t sentCount);

// One upload: the queue as it stands when the upload is made (`sent`, whose positions are the
// temporary ids) and the stored events that other devices miss, all encrypted with the key.
struct EncryptedUpload {
    QList<VornalisEvent> sent;
    QList<EncryptedEventQueueItem> queueItems;
    QList<EncryptedEvent> missingEvents;
    bool isEmpty() const { return queueItems.isEmpty() && missingEvents.isEmpty(); }
};
// Indexes that this device does not hold are passed over.
QCoro::Task<EncryptedUpload> encryptUpload(QList<VornalisEvent> queue,
                                           std::vector<std::pair<std::int64_t, VornalisEvent>> missingHeld,
                                           QByteArray key);
// One request of an upload. A large queue (an import of 100,000 rows) sent in one request would
// outlast the request's time limit every time, and never leave the device: an upload goes in
// requests of at most kUploadBatchEvents events and about kUploadBatchBytes of encrypted text. The
// queue's events come first, in queue order, each request's temporary ids counted from 0 (the
// positions in its `sent`); the events that other devices miss follow.
struct UploadBatch {
    QList<VornalisEvent> sent;
    QList<EncryptedEventQueueItem> queueItems;
    QList<EncryptedEvent> missingEvents;
};
inline constexpr qsizetype kUploadBatchEvents = 500;
inline constexpr qsizetype kUploadBatchBytes = 1 << 20;
std::vector<UploadBatch> uploadBatches(const EncryptedUpload& upload);

// The stored events under the indexes asked for, in the order asked, skipping those not held.
std::vector<std::pair<std::int64_t, VornalisEvent>> heldEvents(const EventMap& eventList,
                                                               const std::vector<std::int64_t>& indexes);

// Only what was sent leaves the queue: an event queued while the upload was awaited stays for the
// next one.
void removeSentEvents(QList<VornalisEvent>& eventQueue, const QList<VornalisEvent>& sent);

// The highest stored index (-1 for none) and every index below it that holds no event, ascending.
std::pair<std::int64_t, QList<std::int64_t>> lastAndMissingIndexes(const EventMap& eventList);

} // namespace vornalis
