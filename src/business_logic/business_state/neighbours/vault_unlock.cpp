/*
 * Turns an unlock failure kind into its qualified text form, and holds the one flag, shared by the
 * whole process, that says whether an unlock is running.
 */
#include "business_logic/business_state/neighbours/vault_unlock.h"

namespace vornalis {

QString toString(UiStoryOnSelectVaultForUnlockErrors value)
{
    const char* name = "";
    // There is no default case: a value outside the enumeration leaves the name empty, and the
    // result is then the bare prefix ending in a dot.
    switch (value) {
    case UiStoryOnSelectVaultForUnlockErrors::pendingAdminAuthorization:
        name = "pendingAdminAuthorization";
        break;
    case UiStoryOnSelectVaultForUnlockErrors::deactivatedByAdmin:
        name = "deactivatedByAdmin";
        break;
    case UiStoryOnSelectVaultForUnlockErrors::deviceRevoked:
        name = "deviceRevoked";
        break;
    case UiStoryOnSelectVaultForUnlockErrors::connectionIssue:
        name = "connectionIssue";
        break;
    case UiStoryOnSelectVaultForUnlockErrors::outdatedBiometricPassword:
        name = "outdatedBiometricPassword";
        break;
    case UiStoryOnSelectVaultForUnlockErrors::outdatedBiometricPasswordTemporized:
        name = "outdatedBiometricPasswordTemporized";
        break;
    }
    return QStringLiteral("UiStoryOnSelectVaultForUnlockErrors.") + QLatin1String(name);
}

namespace {
// A plain bool without any locking, which is why it must stay on a single thread.
bool g_unlockInProgress = false; // read and written on the interface thread only
} // namespace

bool isUnlockInProgress() { return g_unlockInProgress; }
void setUnlockInProgress(bool value) { g_unlockInProgress = value; }

} // namespace vornalis
