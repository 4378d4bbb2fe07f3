/*
 * Wires the process-wide services to fakes before each test, drives enrolment and unlocking
 * through the real stories, and takes the services down afterwards. A test usually calls enrol to
 * get a vault index, then unlock, which feeds scripted passwords to the prompts and returns what
 * was shown. It then compares the client side, read through vault, with the server side, read
 * through serverContent. The data directory variable, the settings cache and the installed vault
 * list are shared by the whole process, so onDevice switches the three together. The free
 * functions at the end build an event to queue and turn reports and vault content into lists that
 * are easy to compare.
 */
#pragma once
// Organisation vault engines run against the fake organisation server through the real client and
// HTTP transport (and the fake personal server for the maker's registry of organisation servers).
// Each simulated device has its own data directory; the platform is the Linux one, with biometric
// items kept in memory so that biometric unlock can be driven.
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/neighbours/pro_shared_vault_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/pro_vault/pro_authentication_process.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "support/biometric_store.h"
#include "support/coro_test.h"
#include "support/fake_org_server.h"
#include "support/fake_personal_server.h"
#include "support/recording_reporter.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <memory>

namespace vornalis::test {

// The account most tests enrol, and its master password.
inline const QString kEmail = QStringLiteral("alice@org.example");
inline const QString kPassword = QStringLiteral("correct horse");

// What one unlock attempt showed.
struct UnlockRun {
    // A declined prompt, a pending authorisation and a failure all leave this false; the other
    // fields tell them apart.
    bool opened = false;
    // Kept in the order of the onError calls, so a test can compare the whole list.
    std::vector<UiStoryOnSelectVaultForUnlockErrors> errors;
    std::vector<CheckPasswordResult> checks; // one per candidate given to the prompt
    // Counts prompts, not candidates: one prompt given a wrong and then the right password adds 1
    // here and 2 entries to checks.
    int prompts = 0;
    int pendingAuthorizations = 0;
    QStringList notices; // error toasts
};

// The app state with the organisation device-list refreshes and the error notices counted.
class ProTestAppState : public AppState {
public:
    // Finishes at once without calling the base class, so an unlock that asks for a refresh only
    // moves the counter.
    QCoro::Task<void> fetchProDevices() override
    {
        ++proDeviceFetches;
        co_return;
    }
    void resetProDevices() override { ++proDeviceResets; }
    void setAppVisible(bool visible) { isAppVisibleNotifier().setValue(visible); }
    // Tests read it after a confirmed code or a repeated enrolment, both of which leave the
    // vault's index here.
    std::optional<std::int64_t> initialProVaultIndex() const { return initialProVaultIndexNotifier().value(); }

    int proDeviceFetches = 0;
    int proDeviceResets = 0;
};

class ProEngineTest : public ::testing::Test {
protected:
    // Runs once for each suite and waits for the end of init, before the first SetUp. The suite of
    // a derived fixture runs it again when both are in one process.
    static void SetUpTestSuite() { test::await(VornalisCryptographyV2::init()); }

    // The platform, the API and the app state are put in place first; onDevice comes last because
    // it creates a vault list orchestrator, which then finds them installed.
    void SetUp() override
    {
        reporter = RecordingReporter::install();
        LinuxNativeSide::Options options;
        // The process id keeps test processes that run side by side from sharing keychain entries
        // under one service name.
        options.keychainService = QStringLiteral("VornalisProTests-%1").arg(QCoreApplication::applicationPid());
        native = std::make_shared<LinuxNativeSide>(options);
        // The lambda reads VORNALIS_DATA_DIR when it is called instead of capturing a path, so
        // that onDevice can move the same platform object to another directory in the middle of a
        // test.
        auto linux = std::make_shared<VornalisCoreLinux>(
            native, [](const QString&) { return std::optional<QString>(qEnvironmentVariable("VORNALIS_DATA_DIR")); });
        // Wraps the Linux platform. The fixture keeps the pointer so that a test can change the
        // stored items and the prompt status directly.
        platform = std::make_shared<BiometricStore>(linux);
        VornalisCorePlatform::setInstance(platform);
        personalServer = std::make_unique<FakePersonalServer>();
        ServiceLocator::instance().registerVornalisApi(
            std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), personalServer->baseUrl()));
        personalServer->registerProServer(server.baseUrl());
        // Tests enrol several addresses, alice and bob among them, without declaring each one to
        // the server first.
        server.setAnyEmailAllowed(true);
        resetAppStateForTests();
        appState = std::make_shared<ProTestAppState>();
        appState->setAppVisible(true);
        installAppStateServices(appState);
        broadcast = std::make_shared<NoBrowserExtensionBroadcast>();
        installBrowserExtensionBroadcast(broadcast);
        installProSharedVaultServices(std::make_shared<NoProSharedVaultServices>());
        onDevice(deviceA);
    }
    // These registrations outlive the fixture object, while the next test builds a new one: left
    // in place, they would still refer to this test's app state, vault list and fakes.
    void TearDown() override
    {
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
        installVaultListServices(nullptr);
        installAppStateServices(nullptr);
        resetAppStateForTests();
        installBrowserExtensionBroadcast(nullptr);
        installProSharedVaultServices(nullptr);
        // Static callbacks: one set by a test may capture that test's local variables, so neither
        // may stay set after it.
        ProVaultOrchestrator::onProVaultRevokedUIEffect = nullptr;
        ProVaultOrchestrator::onUnsentChangesDropped = nullptr;
        // The directory named by the variable is deleted with its QTemporaryDir when the fixture
        // is destroyed.
        qunsetenv("VORNALIS_DATA_DIR");
    }

    // Each device has its own files, settings and vault list.
    void onDevice(const QTemporaryDir& dir)
    {
        // Set before the cache is reset, so that settings read afterwards come from the new
        // directory.
        qputenv("VORNALIS_DATA_DIR", dir.path().toUtf8());
        // Without this, values cached from the previous device's directory could be served to this
        // one.
        SimpleStorage::resetCacheForTests();
        // A directory other than deviceA's selects list B, so pass only the two fixture
        // directories: a third one would share B's list.
        auto& list = dir.path() == deviceA.path() ? vaultListA : vaultListB;
        if (!list) {
            // Created on the first visit and then kept in the member, so that coming back to a
            // device finds the same orchestrator with its state in memory.
            list = std::make_shared<VaultListOrchestrator>();
        }
        vaultList = list;
        installVaultListServices(list);
    }
    // Covers plain files directly in the directory, sorted by name; subdirectories and hidden
    // files are left out.
    QStringList filesOn(const QTemporaryDir& dir) const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    // Enrols this device for `email` on the fake server (authorised at once); the vault's index.
    std::int64_t enrol(const QString& email, const QString& serverAddress = QString())
    {
        // Holds the index when the device still has to be confirmed; otherwise `ready` is set.
        std::optional<std::int64_t> confirmation;
        bool ready = false;
        // Kept by the callback and rethrown once the story has ended, so that a caller can expect
        // a given exception type from enrol.
        std::exception_ptr known;
        ProSetupStory::SubmitEmailCallbacks callbacks{[] { ADD_FAILURE() << "unexpected error"; },
                                                      [&](std::int64_t index) { confirmation = index; },
                                                      [&](std::exception_ptr e) { known = e; }, [&] { ready = true; }};
        const QString address = serverAddress.isEmpty() ? server.baseUrl() : serverAddress;
        await(ProSetupStory::proSetupSubmitEmail(ProVaultConfig{QStringLiteral("Org"), false}, email, address,
                                                 callbacks));
        if (known) {
            std::rethrow_exception(known);
        }
        EXPECT_TRUE(ready || confirmation);
        // Without a confirmation the story gives no index, so it is read from the last vault of
        // the list. That fits a vault just appended, or an address already enrolled whose vault is
        // the last one; the list must not be empty here.
        return confirmation ? *confirmation : vaultList->rawVaultList().proVaultList.last().index;
    }

    // One unlock attempt: the prompt tries the candidates in order until one succeeds; a new vault
    // gets `newPassword` (none: the user declines).
    UnlockRun unlock(std::int64_t index, std::deque<QString> candidates,
                     std::optional<QString> newPassword = std::nullopt)
    {
        UnlockRun run;
        ProVaultUnlockRequest request;
        request.vaultIndex = index;
        request.biometryPromptTitle = QStringLiteral("Unlock vault");
        request.biometryCancelLabel = QStringLiteral("Cancel");
        // `run` is captured by reference, which holds because the process is awaited before unlock
        // returns. The candidates are copied in, and the lambda is mutable: a second call of the
        // same callback object goes on with the candidates left over instead of starting again.
        request.askMasterPassword =
            [&run, candidates](MasterPasswordDialogRequest prompt) mutable -> QCoro::Task<std::optional<QString>> {
            ++run.prompts;
            // The overlay swallows every key: a dialog under it could not be answered.
            EXPECT_FALSE(loadingState().value().shown) << "the password dialog is asked under the overlay";
            while (!candidates.empty()) {
                const QString candidate = candidates.front();
                // Removed before the check, so each candidate is tried once. With "wrong" and then
                // the right password, the first pass records a failure and the second records a
                // success and returns the password.
                candidates.pop_front();
                const CheckPasswordResult result = co_await prompt.onCheckPassword(candidate);
                run.checks.push_back(result);
                if (std::holds_alternative<CheckPasswordSuccess>(result)) {
                    co_return std::optional<QString>(candidate);
                }
            }
            // Running out of candidates stands for a user who closes the prompt. An empty list
            // does this at once, after the prompt has been counted.
            co_return std::nullopt;
        };
        request.onError = [&run](UiStoryOnSelectVaultForUnlockErrors error) { run.errors.push_back(error); };
        request.onPendingAuthorization = [&run](std::int64_t) { ++run.pendingAuthorizations; };
        request.showErrorNotice = [&run](QString text) { run.notices.append(text); };
        // Taken from the fixture at each unlock, so a test has to set the member before the call.
        request.askFormerMasterPassword = askFormerMasterPassword;
        // The bool argument is ignored, so the answer is the same whatever its value.
        request.askNewMasterPassword = [newPassword](bool) -> QCoro::Task<std::optional<QString>> {
            EXPECT_FALSE(loadingState().value().shown) << "the new password is asked under the overlay";
            co_return newPassword;
        };
        auto process = ProAuthenticationProcess::create(request);
        run.opened = await(process->createOrUnlockProVault());
        // Checked after successful and failed attempts alike, since an overlay left up would
        // swallow the keys of the next dialog.
        EXPECT_FALSE(loadingState().value().shown) << "the overlay stays after the unlock";
        return run;
    }

    // Looks in the list of the device selected last. Call it again after an unlock rather than
    // keeping the pointer, because a changed address replaces the orchestrator.
    std::shared_ptr<ProVaultOrchestrator> vault(std::int64_t index) { return vaultList->proVault(index); }

    // The vault content the server holds for the account, decrypted with the password.
    Json serverContent(const QString& email, const QString& password)
    {
        // A wrong password fails the expectation below but does not stop the helper: without a
        // clear value, an empty text goes on to the parser.
        const DecryptionResult clear =
            await(VornalisCryptographyV2::decryptWithPassword(server.vaultData(email), password));
        EXPECT_TRUE(clear.authenticationSuccess);
        return json::parse(clear.value.value_or(QString()));
    }

    // What the unlocks answer when they ask for the former master password (not asked when empty).
    AskMasterPassword askFormerMasterPassword;
    std::shared_ptr<RecordingReporter> reporter;
    std::shared_ptr<LinuxNativeSide> native;
    std::shared_ptr<BiometricStore> platform;
    // A plain member, so each test starts with its own server, ready before SetUp reads its
    // address.
    FakeOrgServer server;
    std::unique_ptr<FakePersonalServer> personalServer;
    std::shared_ptr<ProTestAppState> appState;
    std::shared_ptr<NoBrowserExtensionBroadcast> broadcast;
    // The same object as vaultListA or vaultListB, whichever device onDevice selected last.
    std::shared_ptr<VaultListOrchestrator> vaultList;
    // Null until its device is first selected; the same holds for vaultListB.
    std::shared_ptr<VaultListOrchestrator> vaultListA;
    std::shared_ptr<VaultListOrchestrator> vaultListB;
    // Both directories exist for the life of the fixture object and are deleted with it.
    QTemporaryDir deviceA;
    QTemporaryDir deviceB;
};

// An internet account with a login and a password, at the root.
inline VornalisEvent newAccount(const QString& id, const QString& name,
                                const QString& password = QStringLiteral("pw-1"))
{
    // Only describes the creation: nothing changes until the caller passes it to queueEvent. The
    // caller also picks the identifier, for instance from nextElementID.
    return InternetAccountCreationEvent{.elId = id,
                                        .name = name,
                                        .urls = {QStringLiteral("https://example.com")},
                                        .login = QStringLiteral("me"),
                                        .pwd = password,
                                        .parentID = kRootFolderId,
                                        .date = DateTime::now()};
}

// The class names of the family failures reported so far.
inline QStringList reportedClasses(const RecordingReporter& reporter)
{
    // Gets each type by rethrowing the stored exception. One outside the VornalisException family
    // gives "other", so the result has one entry for each report, in the same order.
    QStringList out;
    for (const auto& report : reporter.reports) {
        try {
            std::rethrow_exception(report.exception);
        } catch (const VornalisException& e) {
            out.append(e.className());
        } catch (...) {
            out.append(QStringLiteral("other"));
        }
    }
    return out;
}

// A missing key makes `at` throw, so content of another shape fails the test instead of passing
// for an empty vault. An empty account list gives an empty result.
inline QStringList namesOf(const Json& content)
{
    QStringList names;
    for (const Json& account : content.at("internetAccountList")) {
        names.append(QString::fromStdString(account.at("name").get<std::string>()));
    }
    return names;
}

} // namespace vornalis::test
