#pragma once
// Element identifiers. The root folder of every vault is "0_0"; a personal vault element is
// "<deviceIndex>_<n>", an element inside a personal shared vault "<recipientIndex>_<deviceIndex>_<n>",
// an organisation element its decimal counter. Seen from the parent vault, a personal shared vault's
// element is "<svElId>/<id>" and an organisation shared vault's element "sv<sharedVaultId>/<id>":
// an identifier that contains "/" marks a shared element.
#include <QString>
#include <cstdint>

namespace vornalis {

inline const QString kRootFolderId = QStringLiteral("0_0");

namespace ElementIDX {

// True when the identifier contains "/".
bool isShared(const QString& id);
// The part before the first "/" (the whole text when there is none), with its first "sv" removed:
// "sv12/3" gives "12", "1_5/2_1_3" gives "1_5". Test isShared first.
QString parentSharedVaultID(const QString& id);
// The part after the last "/" (the whole text when there is none).
QString elementIDInSharedVault(const QString& id);

// Whether the element id of a personal shared vault may name its local copy: letters, digits, "_"
// and "-" only, 1 to 64 of them (no separator, no dot). The id comes from synchronised data written
// by other devices, and on an invitee's side from a contact's message.
bool isSafeSharedVaultElementId(const QString& elId);

// "<deviceIndex>_<n>".
QString personal(std::int64_t deviceIndex, std::int64_t n);
// "<recipientIndex>_<deviceIndex>_<n>".
QString inPersoSharedVault(std::int64_t recipientIndex, std::int64_t deviceIndex, std::int64_t n);
// The decimal counter.
QString organisation(std::int64_t counter);
// "<svElId>/<id>": a personal shared vault's element seen from the personal vault.
QString persoSharedElementInParent(const QString& sharedVaultElId, const QString& id);

} // namespace ElementIDX

// "sv<sharedVaultId>/<id>": an organisation shared vault's element seen from the organisation vault.
QString stateID(std::int64_t sharedVaultId, const QString& id);

} // namespace vornalis
