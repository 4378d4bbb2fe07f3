#pragma once
// The decrypted content of a personal vault (an event log with its synchronisation metadata), the
// same for a personal shared vault, and the two-line file in which a personal vault is stored.
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/helpers/json.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace vornalis {

struct PersoVaultMetadata {
    std::int64_t currentDeviceIndex = -1; // -1 while the vault has no device
    std::optional<QString> syncID; // absent until the vault is registered on the server
    QString syncAuthCode;
    QString syncKey; // base64
    std::int64_t lastElementIndex = -1; // -1 when no element was numbered on this device

    // The metadata of a vault before creation: the texts empty, syncID present and empty.
    static PersoVaultMetadata virgin() { return PersoVaultMetadata{-1, QString(), QString(), QString(), -1}; }

    // Integers may carry a fraction (truncated); "syncID" may be missing or null.
    static PersoVaultMetadata fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const PersoVaultMetadata&) const = default;
    QString toString() const;
};

// The numbered event map's JSON form: {"<index>": event, ...} in ascending index order.
struct EventListSerializer {
    static Json toJson(const EventMap& events);
    // Never fails as a whole: a member whose value is not an object or whose name is not an
    // integer is reported (by its name, never its content) and skipped; a later member with the
    // same numeric index replaces an earlier one.
    static EventMap fromJson(const Json& object);
};

struct RawPersoVaultContent {
    EventMap eventList; // by server index
    QList<VornalisEvent> eventQueue; // not yet accepted by the server, oldest first
    PersoVaultMetadata metadata = PersoVaultMetadata::virgin();

    static RawPersoVaultContent virgin() { return RawPersoVaultContent{}; }

    // Compact {"eventList", "eventQueue", "metadata"}.
    QString toJsonString() const;
    QByteArray toUtf8() const;
    // Each key may be missing (empty / virgin); a present key of the wrong type, null included,
    // fails the read, as does text that is not a JSON object.
    static RawPersoVaultContent fromJsonString(const QString& text);
    // The same from UTF-8. A large event list is read on several threads (the calling thread waits
    // for them, so call it off the interface thread); reports come out on the calling thread, in
    // the order a plain read makes them.
    static RawPersoVaultContent fromUtf8(const QByteArray& utf8);
    // The same, handing each event of the list to `readAhead` on the calling thread as soon as it is
    // read, in the text's order, while the rest is still being read. A hint only: an event handed
    // over may not be the one kept under its index (a repeated index, a text read again whole), so
    // the caller checks what it did against the result.
    static RawPersoVaultContent fromUtf8(const QByteArray& utf8,
                                         const std::function<void(const VornalisEvent&)>& readAhead);
    Json toJson() const;
    static RawPersoVaultContent fromJson(const Json& object);

    bool operator==(const RawPersoVaultContent&) const = default;
};

struct RawPersoSharedVaultContent {
    EventMap eventList;
    QList<VornalisEvent> eventQueue;
    std::int64_t lastElementIndex = -1;

    static RawPersoSharedVaultContent virgin() { return RawPersoSharedVaultContent{}; }

    // {"eventList", "eventQueue", "lastElementIndex"}; a missing "lastElementIndex" reads as -1, a
    // present one must be a JSON integer.
    Json toJson() const;
    static RawPersoSharedVaultContent fromJson(const Json& object);

    bool operator==(const RawPersoSharedVaultContent&) const = default;
};

// The personal vault file: exactly two lines.
struct PersoDataFileContent {
    QString encryptedVaultContent; // the content, encrypted with the master password
    QString encryptedMasterPasswordBackup; // the master password, encrypted with the backup key; may be empty

    // The two texts joined by one "\n", no final line break.
    QString toString() const;
    // The same text, made from the first line itself: the rest is appended to it in place, so that
    // a large vault's first line is not copied.
    static QString joined(QString encryptedVaultContent, const QString& encryptedMasterPasswordBackup);
    // Exactly two "\n"-separated parts; otherwise ModelStateError "Pattern matching error".
    static PersoDataFileContent fromString(const QString& text);
    // The same split of the file read as bytes, in place: the first line stays in `fileBytes`, cut
    // at its end (it holds the whole vault: no copy is made), and the second line is returned as
    // text. Read exactly as fromString reads the file's text: a byte-order mark that starts the
    // file is dropped, and the same ModelStateError unless there are exactly two lines.
    static QString takeSecondLine(QByteArray& fileBytes);
    // What takeSecondLine leaves of the file's first bytes: the start of the first line.
    static QByteArray firstLineStart(QByteArray fileStart);

    bool operator==(const PersoDataFileContent&) const = default;
};

} // namespace vornalis
