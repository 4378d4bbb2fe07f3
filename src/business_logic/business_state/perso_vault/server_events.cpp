/*
 * Carries a vault's event log to and from the server. On the way in, pulled events are decrypted
 * on a worker, their indexes checked for plausibility, and each one merged into the indexed log
 * while the local queue sheds what it replaces. On the way out, the queue and the stored events
 * that others lack are encrypted together, cut into requests, and the queue is trimmed by what was
 * sent once the answered indexes hold up. Temporary ids are positions in a request's sent list,
 * which ties the batching to the check of the answer.
 */
#include "business_logic/business_state/perso_vault/server_events.h"

#include "business_logic/external_models/model_errors.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/parallel_chunks.h"

#include <nlohmann/json.hpp>

#include <set>

namespace vornalis {

namespace {

// Three outcomes: an object, an empty result when authentication fails, or a captured exception.
// Nothing is thrown to the caller, so one unreadable event cannot stop the rest of its chunk.
PulledEvent decryptServerEvent(const ServerEventResponse& serverEvent, const QByteArray& key)
{
    try {
        const DecryptionResult clear = VornalisCryptographyV2::decryptWithSecretKey(serverEvent.encryptedData, key);
        if (!clear.authenticationSuccess || !clear.value) {
            return {};
        }
        Json object = json::parse(*clear.value);
        json::requireObject(object, "event");
        return PulledEvent{std::move(object), nullptr};
    } catch (...) {
        return PulledEvent{std::nullopt, std::current_exception()};
    }
}

} // namespace

QCoro::Task<std::vector<PulledEvent>> decryptServerEvents(QList<ServerEventResponse> events, QByteArray key)
{
    // The lambda owns copies of the events and the key, so the worker does not depend on this
    // coroutine's parameters. Being non-mutable, it sees the list as const, and indexing it from
    // several threads does not detach it.
    auto work = [events, key]() {
        std::vector<PulledEvent> out(std::size_t(events.size()));
        runChunksInParallel(out.size(), chunkCountFor(out.size(), 256),
                            [&](std::size_t, std::size_t begin, std::size_t end) {
                                for (std::size_t i = begin; i < end; ++i) {
                                    // The vector already has its final size and each index belongs
                                    // to one chunk, so threads write separate entries without a
                                    // lock and the order of the input is kept.
                                    out[i] = decryptServerEvent(events[qsizetype(i)], key);
                                }
                            });
        return out;
    };
    std::vector<PulledEvent> all = co_await runOnWorker(std::move(work));
    co_return all;
}

QCoro::Task<std::vector<QString>> encryptEventsForServer(std::vector<VornalisEvent> events, QByteArray key)
{
    auto work = [events, key]() {
        std::vector<QString> out(events.size());
        runChunksInParallel(
            out.size(), chunkCountFor(out.size(), 256), [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    // Unlike decryption, a failure here is not stored per entry: every event must
                    // have its text, since encryptUpload pairs results with events by position.
                    out[i] =
                        VornalisCryptographyV2::encryptWithSecretKey(json::dumpString(events[i].toJsonSafe()), key);
                }
            });
        return out;
    };
    std::vector<QString> all = co_await runOnWorker(std::move(work));
    co_return all;
}

std::vector<VornalisEvent> eventsInLogOrder(const EventMap& eventList, const QList<VornalisEvent>& eventQueue)
{
    std::vector<VornalisEvent> events;
    events.reserve(eventList.size() + std::size_t(eventQueue.size()));
    for (const auto& [index, event] : eventList) {
        events.push_back(event);
    }
    events.insert(events.end(), eventQueue.begin(), eventQueue.end());
    return events;
}

bool isConflictResolvedKind(EventKind kind)
{
    switch (kind) {
    case EventKind::editInternetAccountName:
    case EventKind::editInternetAccountLogin:
    case EventKind::editInternetAccountUrls:
    case EventKind::editInternetAccountNote:
    case EventKind::editInternetAccountTotp:
    case EventKind::moveInternetAccount:
    case EventKind::editSecureCodeName:
    case EventKind::editSecureCodeCode:
    case EventKind::editSecureCodeNote:
    case EventKind::moveSecureCode:
    case EventKind::editConnectorAccountName:
    case EventKind::editConnectorAccountNote:
    case EventKind::moveConnectorAccount:
    case EventKind::editFolder:
    case EventKind::moveFolder:
    case EventKind::editIbanTitle:
    case EventKind::editIbanNumber:
    case EventKind::editIbanBic:
    case EventKind::editIbanHolderName:
    case EventKind::editCreditCardTitle:
    case EventKind::editCreditCardNumber:
    case EventKind::editCreditCardNameOnCard:
    case EventKind::editCreditCardExpiryDate:
    case EventKind::editCreditCardCvv:
    case EventKind::editCreditCardPostalCode:
        return true;
    default:
        return false;
    }
}

void mergePulledEvent(EventMap& eventList, QList<VornalisEvent>& eventQueue, const VornalisEvent& event,
                      std::int64_t eventIndex)
{
    // Equal queued copies go first, whatever the kind: the event now has a server index, and a
    // copy left in the queue would be sent again.
    eventQueue.removeIf([&](const VornalisEvent& queued) { return queued == event; });
    if (isConflictResolvedKind(event.kind())) {
        if (const auto edition = event.asEditionEvent()) {
            // Kind, element and date must all agree. If a rename of element A dated 10:05 is
            // pulled, a queued rename of A dated 10:00 is dropped, while one dated 10:10, or a
            // queued note edit of A, stays.
            eventQueue.removeIf([&](const VornalisEvent& queued) {
                if (queued.kind() != event.kind()) {
                    return false;
                }
                const auto queuedEdition = queued.asEditionEvent();
                return queuedEdition && queuedEdition->elId == edition->elId
                    && queuedEdition->date.isBefore(edition->date);
            });
        }
    }
    eventList[eventIndex] = event;
}

namespace {
constexpr std::int64_t kMaxIndexGap = 1000000;
}

void requirePlausibleIndexes(const QList<ServerEventResponse>& events, std::int64_t lastIndexHeld)
{
    // The ceiling grows with the log and the pull: with 41 as the last index held and 3 events
    // pulled, it is 41 + 3 + 1000000 = 1000044, and index 1000045 is refused.
    const std::int64_t ceiling = lastIndexHeld + std::int64_t(events.size()) + kMaxIndexGap;
    for (const ServerEventResponse& event : events) {
        if (event.eventIndex < 0 || event.eventIndex > ceiling) {
            throw ModelStateError(
                QStringLiteral("The server sent an event index out of range: %1").arg(event.eventIndex));
        }
    }
}

void checkInsertedEventIds(const QMap<std::int64_t, std::int64_t>& inserted, std::size_t sentCount)
{
    // Map keys are unique, so once the count matches and each key lies in 0 to sentCount - 1,
    // every temporary id is present exactly once. With 3 events sent, keys 0, 1, 3 pass this count
    // but fail the range test below.
    if (std::size_t(inserted.size()) != sentCount) {
        throw IncompleteServerUpdateException(
            QStringLiteral("The server indexed %1 of the %2 queued events sent").arg(inserted.size()).arg(sentCount));
    }
    std::set<std::int64_t> indexes;
    for (auto it = inserted.cbegin(); it != inserted.cend(); ++it) {
        const std::int64_t tempId = it.key();
        const std::int64_t index = it.value();
        // The sign is tested before the cast, as a negative id would turn into a huge unsigned
        // value. The insert comes last and reports false for an index already seen.
        if (tempId < 0 || std::size_t(tempId) >= sentCount || index < 0 || !indexes.insert(index).second) {
            throw IncompleteServerUpdateException(
                QStringLiteral("The server answered indexes for temporary ids that were not sent"));
        }
    }
}

std::vector<std::pair<std::int64_t, VornalisEvent>> heldEvents(const EventMap& eventList,
                                                               const std::vector<std::int64_t>& indexes)
{
    std::vector<std::pair<std::int64_t, VornalisEvent>> held;
    for (std::int64_t index : indexes) {
        if (auto it = eventList.find(index); it != eventList.end()) {
            held.emplace_back(index, it->second);
        }
    }
    return held;
}

QCoro::Task<EncryptedUpload> encryptUpload(QList<VornalisEvent> queue,
                                           std::vector<std::pair<std::int64_t, VornalisEvent>> missingHeld,
                                           QByteArray key)
{
    EncryptedUpload upload;
    upload.sent = queue;
    // Queue and missing events are encrypted as one list, queue first. The split below relies on
    // that order: with 3 queued and 2 missing events, the missing ones are at positions 3 and 4.
    std::vector<VornalisEvent> toEncrypt(queue.begin(), queue.end());
    for (const auto& [index, event] : missingHeld) {
        toEncrypt.push_back(event);
    }
    if (toEncrypt.empty()) {
        co_return upload;
    }
    auto encryption = encryptEventsForServer(std::move(toEncrypt), key);
    const std::vector<QString> encrypted = co_await std::move(encryption);
    upload.queueItems.reserve(queue.size());
    for (qsizetype j = 0; j < queue.size(); ++j) {
        upload.queueItems.append(EncryptedEventQueueItem{j, encrypted[std::size_t(j)]});
    }
    for (std::size_t m = 0; m < missingHeld.size(); ++m) {
        upload.missingEvents.append(EncryptedEvent{missingHeld[m].first, encrypted[std::size_t(queue.size()) + m]});
    }
    co_return upload;
}

std::vector<UploadBatch> uploadBatches(const EncryptedUpload& upload)
{
    std::vector<UploadBatch> batches;
    qsizetype events = 0;
    qsizetype bytes = 0;
    // A new request when the current one is full; a single event larger than the limit goes alone.
    const auto roomFor = [&](qsizetype size) -> UploadBatch& {
        if (batches.empty() || events >= kUploadBatchEvents || (events > 0 && bytes + size > kUploadBatchBytes)) {
            batches.emplace_back();
            events = 0;
            bytes = 0;
        }
        ++events;
        bytes += size;
        return batches.back();
    };
    for (qsizetype j = 0; j < upload.queueItems.size(); ++j) {
        const EncryptedEventQueueItem& item = upload.queueItems[j];
        UploadBatch& batch = roomFor(item.encryptedData.size());
        // The temporary id is read from sent before the event is appended, so it equals the
        // event's position there. The 501st small event opens the second request and gets id 0
        // again.
        batch.queueItems.append(EncryptedEventQueueItem{batch.sent.size(), item.encryptedData});
        batch.sent.append(upload.sent[j]);
    }
    // The counters carry on from the queue, so missing events first fill up the last request.
    for (const EncryptedEvent& missing : upload.missingEvents) {
        roomFor(missing.encryptedData.size()).missingEvents.append(missing);
    }
    return batches;
}

void removeSentEvents(QList<VornalisEvent>& queue, const QList<VornalisEvent>& sent)
{
    // If the queue still begins with what was sent, that prefix is cut by position. A merge during
    // the wait may have removed some of it; then each sent event is looked up by equality and at
    // most one copy removed. Queue b, c with a, b sent leaves c.
    bool prefixIntact = queue.size() >= sent.size();
    for (qsizetype i = 0; prefixIntact && i < sent.size(); ++i) {
        prefixIntact = queue[i] == sent[i];
    }
    if (prefixIntact) {
        queue.remove(0, sent.size());
    } else {
        for (const VornalisEvent& event : sent) {
            queue.removeOne(event);
        }
    }
}

std::pair<std::int64_t, QList<std::int64_t>> lastAndMissingIndexes(const EventMap& eventList)
{
    QList<std::int64_t> missingIndexes;
    const std::int64_t highest = eventList.empty() ? -1 : eventList.rbegin()->first;
    std::int64_t expected = 0;
    for (const auto& [index, event] : eventList) {
        // Lists the gap before each stored index. Indexes 0, 1 and 4 give 2 and 3 as missing and 4
        // as highest; an empty log gives -1 and no gaps.
        for (; expected < index; ++expected) {
            missingIndexes.append(expected);
        }
        expected = std::max(expected, index + 1);
    }
    return {highest, missingIndexes};
}

} // namespace vornalis
