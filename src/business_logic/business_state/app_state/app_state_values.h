#pragma once
// The app-wide values that screens and stories share besides the vault registry and the current
// vault: the build flavour, the biometric availability of the device, the synchronisation indicator,
// the loading overlay, the offline mode of the open organisation vault, the emergency banner, the
// update progress and the support information. Each is a process-wide observable value created on
// its first use; a value notifies its listeners only when it changes.
#include "business_logic/external_models/app_info_records.h"
#include "business_logic/services/exceptions/vornalis_exception.h"
#include "business_logic/services/helpers/value_notifier.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vornalis {

enum class SyncState { syncing, success, failure };
QString toString(SyncState value); // "SyncState.syncing"

enum class AppFlavor { dev, prod };
QString toString(AppFlavor value); // "AppFlavor.prod"

// A value that may be set once per run was set again, or read before it was set.
VORNALIS_SIMPLE_EXCEPTION(OnceOnlyValueException, ProgrammingError);

// Set once at start-up; a second call throws OnceOnlyValueException naming "appFlavor".
void initAppFlavor(AppFlavor flavor);
// Throws OnceOnlyValueException before initAppFlavor.
AppFlavor appFlavor();

namespace internal {
// Forgets the flavour and the biometric availability (tests that start the application again).
void resetOnceOnlyValuesForTests();
} // namespace internal

// Whether the device offers biometrics, available and enrolled: read once at start-up.
void initBiometryAvailability(bool available);
// Throws OnceOnlyValueException before initBiometryAvailability.
bool isBiometryAvailable();
bool isBiometryAvailabilityKnown();

// The synchronisation indicator; `success` at first.
ValueNotifier<SyncState>& synchronizationState();
// A run starts ("syncing"); its end is "success" unless a synchronisation that followed a change
// kept on this device failed since the run started: the change is not on the server yet, and the
// indicator keeps saying so until a later run succeeds.
void syncLoaderStart();
void syncLoaderSuccess();
void syncLoaderFailure();
// A synchronisation failed after a change was written on this device: "failure" now and at the end
// of the run under way.
void syncFailedAfterLocalChange();
// Back to "success" with no failure pending (a new application state).
void resetSyncIndicator();

// The global loading overlay (it swallows all input while shown).
struct LoadingState {
    bool shown = false;
    std::optional<QString> message;
    bool operator==(const LoadingState&) const = default;
};
ValueNotifier<LoadingState>& loadingState();
// The last call wins: there is no counting, so one hideLoader hides the overlay whatever number of
// showLoader calls came before it (two overlapping stories share it, and the first to end hides
// it), and a showLoader with a new message replaces the shown one.
void showLoader(std::optional<QString> message = std::nullopt);
void hideLoader();
// The overlay hidden (a new run in tests).
void resetLoader();

// The open organisation vault runs from its offline copy (the offline notice is shown).
ValueNotifier<bool>& proCacheMode();

// The organisation vaults (by index) holding changes their server has not taken that only memory
// keeps (the organisation keeps none of its data on its devices): locking such a vault or quitting
// before the changes are sent loses them.
ValueNotifier<QSet<std::int64_t>>& vaultsWithChangesLostAtLock();
// The changes a lock nobody asked for then (the automatic lock, the desktop session's) dropped
// before their server took them, by organisation vault index: how many, added up until the user
// has read it (the window then clears the value).
ValueNotifier<QMap<std::int64_t, int>>& changesDroppedAtLock();
void tellChangesDroppedAtLock(std::int64_t vaultIndex, int count);

struct EmergencyMessageBannerState {
    bool isExpanded = false;
    std::optional<EmergencyMessage> message; // none: no banner
    bool operator==(const EmergencyMessageBannerState&) const = default;
};
std::size_t qHash(const EmergencyMessageBannerState& value, std::size_t seed = 0) noexcept;
ValueNotifier<EmergencyMessageBannerState>& emergencyMessageBannerState();

// Progress of an update being installed, from 0.0 to 1.0.
ValueNotifier<double>& updateProgress();
// The text the support dialog shows about the current vault.
ValueNotifier<QString>& currentVaultSupportInfo();

} // namespace vornalis
