/*
 * Gives each test fresh app-wide state over its own temporary data directory and takes it down
 * afterwards. SetUp points the process environment at that directory, then resets and installs the
 * state the views read. A test opens a vault from events and makes it current itself, because
 * openVault just registers and builds it. The free functions below build the events, with login,
 * address, code and creation date fixed so that tests vary ids, names, passwords and parents.
 */
#pragma once
// The app-wide values of the credentials views over a real personal vault engine, opened in memory
// from events (no server), in a temporary data directory.
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/service_locator.h"
#include "qt_printers.h"
#include "support/coro_test.h"
#include "support/recording_reporter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vornalis::test {

class ViewsStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion leaves SetUp at once and googletest skips the test body, so no test
        // runs with the variable unset. TearDown still runs.
        ASSERT_TRUE(m_dataDir.isValid());
        qputenv("VORNALIS_DATA_DIR", m_dataDir.path().toUtf8());
        SimpleStorage::resetCacheForTests();
        resetAppStateForTests();
        installAppWideState();
        installBrowserExtensionBroadcast(std::make_shared<NoBrowserExtensionBroadcast>());
        reporter = RecordingReporter::install();
    }
    void TearDown() override
    {
        // A derived fixture's hook captures its own this pointer, so it must be gone before that
        // object is destroyed.
        file_io::setBeforeReplaceHookForTests({});
        ServiceLocator::instance().reset();
        resetAppStateForTests();
        SimpleStorage::resetCacheForTests();
        qunsetenv("VORNALIS_DATA_DIR");
    }

    // A personal vault registered under `index`, opened with these events.
    std::shared_ptr<PersoVaultOrchestrator> openVault(std::int64_t index, const std::vector<VornalisEvent>& events)
    {
        auto vault = PersoVaultOrchestrator::virgin(PersoVaultPublicDescription{index, QStringLiteral("Vault")});
        vaultListOrchestrator().registerPersoVault(vault);
        for (const VornalisEvent& event : events) {
            vault->addEvent(event);
        }
        // Tests repeat this call after every later addEvent, before they read the lists again.
        vault->initWithEvents();
        return vault;
    }

    // Tests compare its messages and contexts with exact lists, so one unexpected report fails
    // them.
    std::shared_ptr<RecordingReporter> reporter;

private:
    // Its destructor deletes the directory, after TearDown has unset the variable that names it.
    QTemporaryDir m_dataDir;
};

inline VornalisEvent folderEvent(const QString& id, const QString& name, const QString& parent = kRootFolderId)
{
    return FolderCreationEvent{.elId = id, .name = name, .parentID = parent};
}

inline VornalisEvent accountEvent(const QString& id, const QString& name, const QString& password,
                                  const QString& parent = kRootFolderId)
{
    return InternetAccountCreationEvent{.elId = id,
                                        .name = name,
                                        .urls = {QStringLiteral("https://example.com")},
                                        .login = QStringLiteral("me"),
                                        .pwd = password,
                                        .parentID = parent,
                                        .date = DateTime::fromParts(2024, 3, 1, 10, 0)};
}

inline VornalisEvent codeEvent(const QString& id, const QString& name, const QString& parent = kRootFolderId)
{
    return SecureCodeCreationEvent{.elId = id, .name = name, .code = QStringLiteral("1234"), .parentID = parent};
}

} // namespace vornalis::test
