#pragma once
// One trusted contact as the contact screens show it, made from the contact the unlocked personal
// vault folded from its log. Compared by identity: a recomputed list holds new records.
#include <QString>

namespace vornalis {

struct TrustedContactDTO;

struct TrustedContactState {
    QString id; // the relationship identifier
    QString name;
    bool invitationPending = false;
    bool hasMyDataBackup = false;
    bool iHaveHisDataBackup = false;
    bool hasMyMasterPasswordBackup = false;
    bool iHaveHisMasterPasswordBackup = false;

    static TrustedContactState fromState(const TrustedContactDTO& contact);
    // "TrustedContactState(id: …, name: …, invitationPending: …, …)".
    QString toString() const;
};

} // namespace vornalis
