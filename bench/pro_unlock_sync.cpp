// Unlocking an organisation vault of 10,000 elements against the fake organisation server over
// real HTTP on 127.0.0.1: challenges, the signed device challenge and password answer, the download,
// its decryption and reading, the published state (the unlock's synchronisation). Compared with one
// Argon2 derivation alone and with the fake server's own network time for the same requests; the
// memory counter is the growth of the resident set while the vault is open. A first upload after a
// change (statistics, encryption, upload) is measured apart.
#include "bench_main.h"
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/neighbours/pro_shared_vault_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/stories/pro_vault/pro_authentication_process.h"
#include "smoke_run.h"
#include "support/coro_test.h"
#include "support/fake_org_server.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace vornalis;

namespace {

// main stores the device's key pairs and registers the vault under this index, and benchVault()
// and the unlock request look it up by the same one.
constexpr std::int64_t kVaultIndex = 1;
const QString kEmail = QStringLiteral("bench@org.example");
const QString kDevice = QStringLiteral("bench-device");
const QString kPassword = QStringLiteral("bench master password");

// The second field of statm counts resident pages: 25,600 pages of 4,096 bytes give 100 MiB. A
// file that can't be opened or has too few fields gives 0.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// 500 folders, 2,500 secure codes and 7,000 internet accounts with their password history.
QByteArray generatedContent(const QString& backupPublicKey)
{
    RawProVaultContent content =
        RawProVaultContent::empty(kDevice, backupPublicKey, VornalisCryptographyV2::generateEncryptionKeyPair());
    const DateTime date = DateTime::fromParts(2024, 1, 1, 8, 0);
    // Takes the folders' ids to be 1 to 500, which relies on nextElementID() counting up from 1
    // and on the folders being created before anything else. Element n = 500 goes to folder 1, n =
    // 999 to folder 500.
    auto parentOf = [](int i) { return QString::number(1 + i % 500); };
    // n runs on through the three loops, so their bounds are running totals: 500, then 2,500 more,
    // then 7,000 more.
    int n = 0;
    for (; n < 500; ++n) {
        content.folderList.append(
            FolderDTO{content.nextElementID(), QStringLiteral("Folder %1").arg(n), kRootFolderId, false});
    }
    for (; n < 3000; ++n) {
        content.secureCodeList.append(SecureCodeDTO{content.nextElementID(), parentOf(n),
                                                    QStringLiteral("Code %1").arg(n), QString::number(100000 + n),
                                                    std::nullopt});
    }
    for (; n < 10000; ++n) {
        // Kept in a variable because the account and its history entry must carry the same id; a
        // second call to nextElementID() would hand out another.
        const QString id = content.nextElementID();
        const QString password = QStringLiteral("p@ss-%1-word").arg(n);
        content.internetAccountList.append(
            InternetAccountDTO{id,
                               parentOf(n),
                               QStringLiteral("Account %1").arg(n),
                               {QStringLiteral("https://site%1.example.com/login").arg(n)},
                               QStringLiteral("user%1@example.com").arg(n),
                               password,
                               std::nullopt,
                               std::nullopt});
        content.passwordHistory.append(PasswordHistoryEntry{id, password, date});
    }
    return content.toUtf8();
}

// Goes through the installed vault list, so it works only once main has registered the vault.
std::shared_ptr<ProVaultOrchestrator> benchVault() { return vaultListServices().proVault(kVaultIndex); }

// Runs the whole authentication story with callbacks in place of the dialogs, and blocks until it
// ends. Errors and pending authorisations are dropped, so the returned bool is the only sign of
// failure a caller gets.
bool unlockOnce()
{
    ProVaultUnlockRequest request;
    request.vaultIndex = kVaultIndex;
    // Offers the password once through the prompt's own check and hands it back only if that check
    // succeeds; a refusal returns no value instead of trying again. The lambda captures nothing,
    // so the coroutine holds no reference to a closure that may be gone when it resumes.
    request.askMasterPassword = [](MasterPasswordDialogRequest prompt) -> QCoro::Task<std::optional<QString>> {
        const CheckPasswordResult result = co_await prompt.onCheckPassword(kPassword);
        if (std::holds_alternative<CheckPasswordSuccess>(result)) {
            co_return std::optional<QString>(kPassword);
        }
        co_return std::optional<QString>();
    };
    request.askNewMasterPassword = [](bool) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    request.onError = [](UiStoryOnSelectVaultForUnlockErrors) {};
    request.onPendingAuthorization = [](std::int64_t) {};
    return test::await(ProAuthenticationProcess::create(request)->createOrUnlockProVault());
}

// Times the unlock alone, apart from one small read of the resident size; checking, measuring and
// locking happen while the clock is paused.
void BM_UnlockAndFirstSynchronisation(benchmark::State& state)
{
    double grownMegabytes = 0;
    for (auto _ : state) {
        const double before = residentMegabytes();
        const bool opened = unlockOnce();
        state.PauseTiming();
        const auto vault = benchVault();
        // The count must match the accounts made by generatedContent(), so a vault that opens with
        // part of its content is reported too.
        if (!opened || !vault->isUnlocked() || vault->unlockedState()->internetAccounts.size() != 7000) {
            state.SkipWithError("the vault did not open");
        }
        // Keeps the largest growth of the iterations, since memory the process holds on to after a
        // lock can make later growths look smaller.
        grownMegabytes = std::max(grownMegabytes, residentMegabytes() - before);
        // Awaited before the clock resumes, so that the next iteration starts from a locked vault
        // and does not pay for this lock.
        test::await(vault->lock());
        state.ResumeTiming();
    }
    state.counters["openVaultMB"] = grownMegabytes;
}
BENCHMARK(BM_UnlockAndFirstSynchronisation)->Unit(benchmark::kMillisecond)->Iterations(bench::iterationsOr1(5));

// One derivation at the interactive limits (what any password check costs).
void BM_OneArgon2Derivation(benchmark::State& state)
{
    // Made once outside the loop, so each iteration derives the key from the same password and
    // parameters.
    const PasswordKeyParameters parameters = VornalisCryptographyV2::freshPasswordKeyParameters();
    for (auto _ : state) {
        auto key = test::await(VornalisCryptographyV2::derivePasswordKey(kPassword, parameters));
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_OneArgon2Derivation)->Unit(benchmark::kMillisecond)->Iterations(bench::iterationsOr1(5));

// The fake server's share: the same requests with the answers precomputed (a challenge, the
// authentication, the download of the encrypted vault).
void BM_FakeServerNetworkTime(benchmark::State& state)
{
    ProVaultPublicDescription description = benchVault()->description();
    // A client of its own, apart from the one the vault uses. It needs the password before
    // fullReauth(), which runs untimed ahead of the loop.
    VornalisProApi api(description, QStringLiteral("1.0.0"));
    api.setMasterPassword(kPassword);
    test::await(api.fullReauth());
    for (auto _ : state) {
        auto challenges = test::await(api.getAuthenticationChallenges());
        // The signature and the password answer must come from the challenges just received, and
        // both are computed inside the timed loop. std::get throws if the server replied with
        // another kind of challenge.
        const QString signedChallenge =
            test::await(api.signDeviceChallenge(std::get<DeviceAndPasswordChallenge>(challenges).deviceChallenge));
        const QString answer =
            test::await(api.getPasswordChallengeResponse(std::get<DeviceAndPasswordChallenge>(challenges)));
        test::await(api.authenticate(signedChallenge, answer));
        auto data = test::await(api.getVaultData());
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_FakeServerNetworkTime)->Unit(benchmark::kMillisecond)->Iterations(bench::iterationsOr1(5));

// One change uploaded: the content written, its statistics, its encryption and the upload.
void BM_FirstUploadAfterAChange(benchmark::State& state)
{
    // Unlocking before the loop keeps the key derivation and the first download out of the
    // measured time.
    if (!unlockOnce()) {
        state.SkipWithError("the vault did not open");
        return;
    }
    const auto vault = benchVault();
    int i = 0;
    for (auto _ : state) {
        vault->queueEvent(InternetAccountNameEditionEvent{
            .elId = QStringLiteral("600"), .name = QStringLiteral("Renamed %1").arg(++i), .date = DateTime::now()});
        test::await(vault->launchProVaultSynchroThenRefreshState());
    }
    // Leaves the vault locked, so that a repeated run begins with a real unlock.
    test::await(vault->lock());
}
BENCHMARK(BM_FirstUploadAfterAChange)->Unit(benchmark::kMillisecond)->Iterations(bench::iterationsOr1(5));

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the storage cache is reset and before any key pair is stored, so that what the
    // run writes goes to the temporary folder, which is deleted when dir goes out of scope.
    qputenv("VORNALIS_DATA_DIR", dir.path().toUtf8());
    SimpleStorage::resetCacheForTests();
    test::await(VornalisCryptographyV2::init());
    auto native = std::make_shared<LinuxNativeSide>(LinuxNativeSide::Options{});
    // The lambda ignores its argument and reads the variable again at each call, so it follows the
    // folder set above.
    VornalisCorePlatform::setInstance(std::make_shared<VornalisCoreLinux>(
        native, [](const QString&) { return std::optional<QString>(qEnvironmentVariable("VORNALIS_DATA_DIR")); }));
    installAppStateServices(std::make_shared<AppState>());
    installBrowserExtensionBroadcast(std::make_shared<NoBrowserExtensionBroadcast>());
    installProSharedVaultServices(std::make_shared<NoProSharedVaultServices>());
    // Held here as well as installed, because the vault can be registered only at the end, once
    // the server's address is known.
    auto vaultList = std::make_shared<VaultListOrchestrator>();
    installVaultListServices(vaultList);

    test::FakeOrgServer server;
    const Base64KeyPair signing = VornalisCryptographyV2::generateSigningKeyPair();
    const Base64KeyPair backup = VornalisCryptographyV2::generateEncryptionKeyPair();
    // The full pairs stay on the device side under the vault's index. The server gets only the
    // public signing key, and the content only the public backup key; each must come from the same
    // pair as the stored one.
    test::await(ProDeviceAuthenticationKeyPairPersistor::set(kVaultIndex, signing));
    test::await(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, backup));
    server.enrolDevice(kEmail, kDevice, signing.publicKey);
    const QByteArray content = generatedContent(backup.publicKey);
    // Made with the same password that unlockOnce() offers; with a different one the password
    // check would fail.
    server.setVaultData(kEmail, test::FakeOrgServer::makeVaultData(kPassword, QString::fromUtf8(content)));
    ProVaultPublicDescription description;
    description.index = kVaultIndex;
    description.deviceId = kDevice;
    description.email = kEmail;
    description.serverUrl = server.baseUrl() + QStringLiteral("/1");
    vaultList->registerProVault(ProVaultOrchestrator::create(description));

    benchmark::Initialize(&argc, argv);
    // The BENCHMARK lines only register functions during static initialisation; their bodies run
    // here, when the services, the server and the vault are all in place.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
