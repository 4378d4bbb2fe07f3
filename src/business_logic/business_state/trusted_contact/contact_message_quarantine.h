#pragma once
// Messages from a trusted contact that could not be opened or read. The server drops every message
// it delivered once the vault cleans them up, so those that fail are kept here first, exactly as
// received (still encrypted with the relationship key: nothing is written in the clear), in an
// owner-only file of the vault ("vault<index>.contactMessageQuarantine.json", removed with the
// vault's other files).
#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>

namespace vornalis {

struct QuarantinedContactMessage {
    QString contactRelationshipId;
    QString reason; // "decryption" (did not open with the key) or "unreadable" (opened, but not a message)
    QString receivedAt; // ISO-8601, UTC
    QString encryptedMessage;

    bool operator==(const QuarantinedContactMessage&) const = default;
};

namespace contact_message_quarantine {

QString fileName(std::int64_t vaultIndex);
// Appends the messages to the vault's quarantine; an unreadable existing file is kept aside under
// a ".damaged" name rather than overwritten. A write failure propagates.
QCoro::Task<void> keep(std::int64_t vaultIndex, QList<QuarantinedContactMessage> messages);
// What the quarantine holds, oldest first (empty without a file).
QCoro::Task<QList<QuarantinedContactMessage>> read(std::int64_t vaultIndex);

} // namespace contact_message_quarantine
} // namespace vornalis
