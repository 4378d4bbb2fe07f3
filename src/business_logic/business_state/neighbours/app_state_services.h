#pragma once
// What the personal vault engine needs from the app-wide state: the vault-state update counter,
// the search and filter, the synchronisation indicator, the loading overlay, the current vault and
// the device-status refresh. The full app state implements this interface; MinimalAppState is the
// smallest behaviour that keeps the engine working (and observable from tests) until then.
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vornalis {

// The open vault: its index and whether it is an organisation vault.
struct CurrentVault {
    std::int64_t index = 0;
    bool isPro = false;
    bool operator==(const CurrentVault&) const = default;
};

enum class SyncState { syncing, success, failure };

class AppStateServices {
public:
    virtual ~AppStateServices() = default;

    // Advances the vault-state update counter (0 to 101, then back to 0).
    virtual void vaultStateDidUpdate() = 0;
    virtual void resetFilter() = 0;
    virtual void setSearch(const QString& text) = 0;

    virtual void syncLoaderStart() = 0;
    virtual void syncLoaderSuccess() = 0;
    virtual void syncLoaderFailure() = 0;

    virtual void showLoader(std::optional<QString> message = std::nullopt) = 0;
    virtual void hideLoader() = 0;

    virtual std::optional<CurrentVault> currentVault() const = 0;
    virtual void setCurrentVault(std::int64_t index, bool isPro) = 0;

    // Refreshes the device statuses shown for the current vault; reports and swallows its errors.
    virtual QCoro::Task<void> fetchPersoDeviceStatuses() = 0;

    // --- Biometry and screen protection (unlock and master-password stories) ---
    // Whether this device offers biometrics (read once at start-up).
    virtual bool isBiometryAvailable() const { return false; }
    // Whether biometric unlock is on for a vault, when known.
    virtual std::optional<bool> biometryStateOfVault(std::int64_t index) const;
    virtual void setBiometryStateOfVault(std::int64_t index, bool value);
    // Turns biometric unlock off for the current vault, behind the loading overlay; the failure is
    // reported ("disableBiometryForVault") and given to `onError`.
    virtual QCoro::Task<void> disableBiometryForCurrentVault(std::function<void(std::exception_ptr)> onError,
                                                             std::function<void()> onSuccess);
    // Disables screen capture when the user's preference asks for it; reports and swallows its errors.
    virtual QCoro::Task<void> maybeActivateScreenProtection() { co_return; }

private:
    std::map<std::int64_t, bool> m_biometryStates;
};

// Holds the values in memory; nothing is drawn.
class MinimalAppState : public AppStateServices {
public:
    void vaultStateDidUpdate() override { m_updateCounter = m_updateCounter >= 101 ? 0 : m_updateCounter + 1; }
    void resetFilter() override { ++m_filterResets; }
    void setSearch(const QString& text) override { m_search = text; }
    void syncLoaderStart() override { m_syncState = SyncState::syncing; }
    void syncLoaderSuccess() override { m_syncState = SyncState::success; }
    void syncLoaderFailure() override { m_syncState = SyncState::failure; }
    void showLoader(std::optional<QString> message = std::nullopt) override
    {
        m_loaderShown = true;
        m_loaderMessage = std::move(message);
    }
    void hideLoader() override
    {
        m_loaderShown = false;
        m_loaderMessage.reset();
    }
    std::optional<CurrentVault> currentVault() const override { return m_currentVault; }
    void setCurrentVault(std::int64_t index, bool isPro) override { m_currentVault = CurrentVault{index, isPro}; }
    QCoro::Task<void> fetchPersoDeviceStatuses() override { co_return; }

    bool isBiometryAvailable() const override { return m_biometryAvailable; }
    void setBiometryAvailable(bool value) { m_biometryAvailable = value; }

    int updateCounter() const { return m_updateCounter; }
    int filterResets() const { return m_filterResets; }
    const QString& search() const { return m_search; }
    std::optional<SyncState> syncState() const { return m_syncState; }
    bool loaderShown() const { return m_loaderShown; }

private:
    int m_updateCounter = 0;
    int m_filterResets = 0;
    QString m_search;
    std::optional<SyncState> m_syncState;
    bool m_loaderShown = false;
    std::optional<QString> m_loaderMessage;
    std::optional<CurrentVault> m_currentVault;
    bool m_biometryAvailable = false;
};

// The process-wide instance, installed in the service locator (MissingServiceException until then).
AppStateServices& appStateServices();
void installAppStateServices(std::shared_ptr<AppStateServices> services);

} // namespace vornalis
