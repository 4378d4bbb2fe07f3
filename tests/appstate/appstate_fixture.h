/*
 * Gives each test its own temporary data directory and a process that looks freshly started. SetUp
 * points the environment variable at the directory, installs the Linux platform on it, resets the
 * app-wide values and puts in the recording reporter; TearDown detaches listeners before it resets
 * the services, the platform and those values. Because that state is shared by the whole process,
 * a derived fixture that overrides either method must call the base one too. The helpers read and
 * write files in the same directory, so tests can prepare or inspect what the program stores.
 */
#pragma once
// Start-up and app-wide state against a temporary data directory: the real Linux platform (files,
// HTTP transport), a recording error reporter, the fake servers on 127.0.0.1, and every app-wide
// value put back as a new run starts with it.
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/external_models/vault_list.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/service_locator.h"
#include "support/coro_test.h"
#include "support/recording_reporter.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vornalis::test {

class AppStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { await(VornalisCryptographyV2::init()); }

    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(dataDir.isValid());
        qputenv("VORNALIS_DATA_DIR", dataDir.path().toUtf8());
        SimpleStorage::resetCacheForTests();
        LinuxNativeSide::Options options;
        // The process id keeps test processes running side by side from sharing keychain entries.
        options.keychainService = QStringLiteral("VornalisAppStateTests-%1").arg(QCoreApplication::applicationPid());
        native = std::make_shared<LinuxNativeSide>(options);
        const QString dir = dataDir.path();
        // `dir` is captured by value because the callback outlives SetUp; it gives the same
        // directory whatever name it is asked for.
        VornalisCorePlatform::setInstance(
            std::make_shared<VornalisCoreLinux>(native, [dir](const QString&) { return std::optional<QString>(dir); }));
        resetAppStateForTests();
        reporter = RecordingReporter::install();
    }
    void TearDown() override
    {
        // Removed before the resets below, as listeners may refer to locals of the test body,
        // which are gone by now.
        for (const auto& [value, id] : m_listeners) {
            value->removeListener(id);
        }
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
        resetAppStateForTests();
        SimpleStorage::resetCacheForTests();
        qunsetenv("VORNALIS_DATA_DIR");
    }

    // Listens to a process-wide value for the length of the test.
    void listen(Listenable& value, std::function<void()> listener)
    {
        // Keeps a plain pointer, so `value` has to live until TearDown.
        m_listeners.emplace_back(&value, value.addListener(std::move(listener)));
    }

    // "vaults.json" becomes "v6-vaults.json" in the data directory; files() returns names with
    // that prefix still on.
    QString pathOf(const QString& name) const { return dataDir.filePath(QStringLiteral("v6-") + name); }
    QStringList files() const { return QDir(dataDir.path()).entryList(QDir::Files, QDir::Name); }
    void writeVaultList(const PersistableVaultList& list) const
    {
        file_io::writeTextAtomically(pathOf(QStringLiteral("vaults.json")), json::dumpString(list.toJson()));
    }
    QString vaultListText() const { return file_io::readText(pathOf(QStringLiteral("vaults.json"))); }
    PersistableVaultList savedVaultList() const
    {
        return PersistableVaultList::fromJson(Json::parse(vaultListText().toStdString()));
    }
    void touch(const QString& name) const
    {
        // WriteOnly creates the file, or empties one that already exists.
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dataDir;
    std::shared_ptr<LinuxNativeSide> native;
    std::shared_ptr<RecordingReporter> reporter;

private:
    std::vector<std::pair<Listenable*, Listenable::ListenerId>> m_listeners;
};

} // namespace vornalis::test
