/*
 * Holds the app-wide values as static objects inside accessor functions: each is created at its
 * first use, so no order of initialisation between source files matters, and every caller gets a
 * reference to the same one. Most are notifiers that callers read and set directly. The app
 * flavour and the biometry availability are instead set once per run and throw when read too
 * early. The synchronisation indicator depends on a flag beside its notifier, so its changes go
 * through the functions here that keep the two in step.
 */
#include "business_logic/business_state/app_state/app_state_values.h"

#include <QHashFunctions>

#include <algorithm>

namespace vornalis {

namespace {

// A value that start-up gives once. Setting it twice or reading it before it is set throws, so a
// missing or repeated start-up step shows at once instead of passing for a default.
template <typename T>
struct OnceOnly {
    std::optional<T> value;
    // Used in the messages only. The pointer is kept, not the text, so it must outlive the object,
    // as the string literals given below do.
    const char* name;

    void set(T newValue)
    {
        // Refused even when the new value equals the old one; the first value stays.
        if (value) {
            throw OnceOnlyValueException(
                QStringLiteral("Field '%1' has already been initialized.").arg(QLatin1String(name)));
        }
        value = newValue;
    }
    T get() const
    {
        if (!value) {
            throw OnceOnlyValueException(
                QStringLiteral("Field '%1' has not been initialized.").arg(QLatin1String(name)));
        }
        return *value;
    }
};

OnceOnly<AppFlavor>& flavor()
{
    static OnceOnly<AppFlavor> value{std::nullopt, "appFlavor"};
    return value;
}

OnceOnly<bool>& biometryAvailability()
{
    static OnceOnly<bool> value{std::nullopt, "isBiometryAvailable"};
    return value;
}

} // namespace

QString toString(SyncState value)
{
    switch (value) {
    case SyncState::syncing:
        return QStringLiteral("SyncState.syncing");
    case SyncState::success:
        return QStringLiteral("SyncState.success");
    case SyncState::failure:
        return QStringLiteral("SyncState.failure");
    }
    // Reached only by a number outside the enum; the switch has no default, so that a compiler can
    // warn about a state added without its name.
    return {};
}

QString toString(AppFlavor value)
{
    return value == AppFlavor::dev ? QStringLiteral("AppFlavor.dev") : QStringLiteral("AppFlavor.prod");
}

void initAppFlavor(AppFlavor value) { flavor().set(value); }
AppFlavor appFlavor() { return flavor().get(); }

// Empties the optionals directly, since set() refuses a second value.
void internal::resetOnceOnlyValuesForTests()
{
    flavor().value.reset();
    biometryAvailability().value.reset();
}

void initBiometryAvailability(bool available) { biometryAvailability().set(available); }
bool isBiometryAvailable() { return biometryAvailability().get(); }
// The one question that can be asked before start-up has set the value without an exception.
bool isBiometryAvailabilityKnown() { return biometryAvailability().value.has_value(); }

ValueNotifier<SyncState>& synchronizationState()
{
    static ValueNotifier<SyncState> value{SyncState::success};
    return value;
}
namespace {
// Set when a synchronisation failed after a local change, so that a success reported later does
// not hide it: start, syncFailedAfterLocalChange(), then syncLoaderSuccess() still shows failure.
// The next start or a reset clears it.
bool g_failedAfterLocalChange = false;
} // namespace

void syncLoaderStart()
{
    g_failedAfterLocalChange = false;
    synchronizationState().setValue(SyncState::syncing);
}
void syncLoaderSuccess()
{
    synchronizationState().setValue(g_failedAfterLocalChange ? SyncState::failure : SyncState::success);
}
// Leaves the flag alone, so a success that follows an ordinary failure shows as success.
void syncLoaderFailure() { synchronizationState().setValue(SyncState::failure); }
void resetSyncIndicator()
{
    g_failedAfterLocalChange = false;
    synchronizationState().setValue(SyncState::success);
}
void syncFailedAfterLocalChange()
{
    g_failedAfterLocalChange = true;
    synchronizationState().setValue(SyncState::failure);
}

ValueNotifier<LoadingState>& loadingState()
{
    static ValueNotifier<LoadingState> value;
    return value;
}
// Calls are not counted: a second one replaces the message of the first, and a single hideLoader()
// puts the default state back.
void showLoader(std::optional<QString> message) { loadingState().setValue(LoadingState{true, std::move(message)}); }

void hideLoader() { loadingState().setValue(LoadingState{}); }

void resetLoader() { hideLoader(); }

ValueNotifier<bool>& proCacheMode()
{
    static ValueNotifier<bool> value{false};
    return value;
}

ValueNotifier<QSet<std::int64_t>>& vaultsWithChangesLostAtLock()
{
    static ValueNotifier<QSet<std::int64_t>> value{{}};
    return value;
}

ValueNotifier<QMap<std::int64_t, int>>& changesDroppedAtLock()
{
    static ValueNotifier<QMap<std::int64_t, int>> value{{}};
    return value;
}

// Adds to what was already told for the vault, a missing entry counting as 0: 2 and then 3 for the
// same vault give 5. The change is made on a copy and published through setValue(), as the map
// inside the notifier is not to be edited in place.
void tellChangesDroppedAtLock(std::int64_t vaultIndex, int count)
{
    QMap<std::int64_t, int> dropped = changesDroppedAtLock().value();
    dropped[vaultIndex] += count;
    changesDroppedAtLock().setValue(std::move(dropped));
}

std::size_t qHash(const EmergencyMessageBannerState& value, std::size_t seed) noexcept
{
    // No message hashes like a message whose text is empty; a hash may coincide for different
    // values, but must be the same for equal ones.
    return qHashMulti(seed, value.isExpanded, value.message ? value.message->toString() : QString());
}

ValueNotifier<EmergencyMessageBannerState>& emergencyMessageBannerState()
{
    static ValueNotifier<EmergencyMessageBannerState> value;
    return value;
}

ValueNotifier<double>& updateProgress()
{
    static ValueNotifier<double> value{0.0};
    return value;
}

ValueNotifier<QString>& currentVaultSupportInfo()
{
    static ValueNotifier<QString> value;
    return value;
}

} // namespace vornalis
