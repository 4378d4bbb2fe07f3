/*
 * Copies a contact record into the plain value that the screens read, and writes that value out as
 * one line of text.
 */
#include "business_to_ui_model/trusted_contact_state.h"

#include "business_logic/external_models/trusted_contact_records.h"

namespace vornalis {

TrustedContactState TrustedContactState::fromState(const TrustedContactDTO& contact)
{
    // The values are matched to the fields by position, so their order must follow the declaration
    // in the header. Five of them are booleans in a row: two swapped ones would still compile and
    // show the wrong state.
    return TrustedContactState{contact.id,
                               contact.name,
                               contact.invitationPending,
                               contact.hasMyDataBackup,
                               contact.iHaveHisDataBackup,
                               contact.hasMyMasterPasswordBackup,
                               contact.iHaveHisMasterPasswordBackup};
}

QString TrustedContactState::toString() const
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("TrustedContactState(id: ") + id + QStringLiteral(", name: ") + name
        + QStringLiteral(", invitationPending: ") + flag(invitationPending) + QStringLiteral(", hasMyDataBackup: ")
        + flag(hasMyDataBackup) + QStringLiteral(", iHaveHisDataBackup: ") + flag(iHaveHisDataBackup)
        + QStringLiteral(", hasMyMasterPasswordBackup: ") + flag(hasMyMasterPasswordBackup)
        + QStringLiteral(", iHaveHisMasterPasswordBackup: ") + flag(iHaveHisMasterPasswordBackup) + QStringLiteral(")");
}

} // namespace vornalis
