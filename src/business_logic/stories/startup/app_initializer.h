#pragma once
// What runs between the process start and the first screen. The entry point hands its start body
// (the runner) to setupErrors, which sets the build flavour and starts the error reporter; the
// runner then brings up the window and awaits startBusinessLogic: app version, biometric
// availability, cryptography, the server client and the socket server, the vault registry with one
// locked orchestrator per known vault (organisation vaults refreshed from their servers one after
// the other), the session-lock listener and the device identifier. A failure of any of it is
// reported under "bootstrap" and shown instead of the first screen.
#include "business_logic/external_models/vault_list.h"
#include "business_logic/platform_and_web_services/files/file_repair.h"
#include "business_logic/services/helpers/stack_trace.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace vornalis {

// What start-up found damaged or missing in the data folder and mended, for the window to tell once.
struct StartupRepairs {
    // Personal vaults whose files were there but which the vault list no longer named: listed again.
    QList<PersoVaultPublicDescription> recoveredVaults;
    // Organisation vaults whose files were there but which the list no longer named: they cannot be
    // listed again from their files (the server's address is not in them).
    QList<std::int64_t> unlistedOrganisationVaults;
    // The settings file was damaged: what was kept aside and what was lost.
    std::optional<FileRepair> settings;

    bool isEmpty() const { return recoveredVaults.isEmpty() && unlistedOrganisationVaults.isEmpty() && !settings; }
};

class AppInitializer {
public:
    using Runner = std::function<QCoro::Task<void>()>;

    // Sets the flavour to prod (once), then registers and starts the error reporter, which runs
    // `runner`. Completes when the runner has completed.
    static QCoro::Task<void> setupErrors(Runner runner);
    // Throws whatever an unguarded step throws; the organisation refreshes never throw.
    static QCoro::Task<void> startBusinessLogic();
    // Ends what startBusinessLogic started, in a fixed order, before the process leaves main: the
    // vaults are dropped from the registry, then every registered service, so that no object
    // destroyed with the statics still points at another one.
    static void stopBusinessLogic();
    // Reports a start-up failure under the context "bootstrap" (nothing when no reporter exists).
    static QCoro::Task<void> onAppError(std::exception_ptr error, std::optional<StackTrace> stackTrace);
    // Filled by startBusinessLogic.
    static const StartupRepairs& repairsAtStart();

    // Returns the navigation to the first screen after a session lock locked the vaults; set by the
    // application shell once its navigation exists.
    static std::function<void()> popToRoot;
};

// Registers the error reporter (not started) and starts it with the flavour prod, the app
// version reduced to major.minor.patch, and this platform's name; it runs `runner`.
QCoro::Task<void> initializeErrorReporter(AppInitializer::Runner runner);

} // namespace vornalis
