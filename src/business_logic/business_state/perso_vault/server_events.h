#pragma once
// Events of a personal vault's log as the personal server hands them back (a synchronisation pull,
// the whole log of a restored vault), decrypted with the vault's sync key.
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/helpers/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>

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

} // namespace vornalis
