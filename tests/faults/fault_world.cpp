/*
 * Runs the application's business logic against two fake servers and one data folder, so that a
 * schedule can make changes, cut connections, refuse writes and kill the process, then compare
 * what the user was told with what each side holds. A change is a function that starts a story and
 * fills a shared Told; run and runThenKill wait for it in the event loop and return what it said.
 * The process is simulated inside this one: stopProcess and startProcess tear down and rebuild the
 * state over the same folder and platform. setUp must succeed before any step, since it finds the
 * vault's index and identity. onDevice and onServer reduce both sides to comparable Pictures.
 */
#include "faults/fault_world.h"

#include <nlohmann/json.hpp>

#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_state.h"
#include "business_logic/business_state/perso_vault/server_events.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_state.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_orchestrator.h"
#include "business_logic/external_models/raw_pro_vault_content.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/files/write_refusal.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "business_logic/stories/csv/exchange_stories.h"
#include "business_logic/stories/perso_vault/create_perso_vault_story.h"
#include "business_logic/stories/pro_vault/pro_authentication_process.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "business_logic/stories/session/session_stories.h"
#include "business_logic/stories/shared_vault/shared_folder_stories.h"
#include "business_logic/stories/startup/app_initializer.h"
#include "business_logic/stories/startup/app_quit.h"
#include "business_logic/stories/vault_unlock/perso_authentication_process.h"
#include "support/coro_test.h"
#include "support/recording_reporter.h"
#include "support/test_files.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>

namespace vornalis::test::faults {

namespace {

// Rethrowing is how the type behind an exception_ptr is found. VornalisException is tried first,
// so that its class name wins wherever std::exception would match too. A null pointer gives an
// empty name, which Told::toString reads as no refusal.
QString failureName(const std::exception_ptr& failure)
{
    if (!failure) {
        return {};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const VornalisException& e) {
        return e.className();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// The answers of a story that makes a change, filling `told`.
OnSaved savedInto(std::shared_ptr<Told> told)
{
    // The callback shares ownership of `told`: a story cut short by a kill may still answer after
    // runTracked has returned, and then writes into an object nobody reads.
    return [told](const SaveOutcome& outcome) {
        told->kind = Told::Kind::saved;
        told->synchronised = outcome.synchronised;
        told->inMemoryOnly = outcome.lostAtLock;
        told->refusal = failureName(outcome.notSynchronisedBecause);
    };
}
std::function<void()> failedInto(std::shared_ptr<Told> told)
{
    // Sets the kind alone and leaves the refusal empty; unshare has its own failure callback
    // because there the reason matters.
    return [told] { told->kind = Told::Kind::failed; };
}

QCoro::Task<bool> yes() { co_return true; }

// The data folder's files and their bytes, by path inside it.
using FolderSnapshot = std::map<QString, QByteArray>;

FolderSnapshot snapshotOf(const QString& root)
{
    FolderSnapshot files;
    // Subdirectories and hidden files are included, and the keys are paths relative to the root,
    // so that restoreSnapshot can put each file back where it was.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            files[QDir(root).relativeFilePath(path)] = file.readAll();
        }
    }
    return files;
}

// Brings the folder back to the snapshot: files that appeared since are removed, changed or
// missing ones are rewritten, identical ones are left alone. With a="1", b="2" in the snapshot and
// a="1", b="3", c on disk, c goes, b becomes "2" and a is not touched.
void restoreSnapshot(const QString& root, const FolderSnapshot& files)
{
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // The paths are gathered before anything is removed, so that the folder does not change under
    // the iterator.
    QStringList present;
    while (it.hasNext()) {
        present.append(it.next());
    }
    for (const QString& path : present) {
        if (!files.count(QDir(root).relativeFilePath(path))) {
            QFile::remove(path);
        }
    }
    for (const auto& [name, bytes] : files) {
        QFile file(QDir(root).filePath(name));
        // A missing file fails to open and so is written like a changed one.
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytes) {
            file.close();
            QFile out(QDir(root).filePath(name));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                out.write(bytes);
                // The snapshot holds bytes, not permissions: a file created again would otherwise
                // get the process's default ones instead of owner-only access.
                out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            }
        }
    }
}

// Serves both the organisation's rebuilt state and the personal vault's folded one. Folder
// identifiers become names, as in onDevice, so that the two sides can be compared; an account
// whose parent is not among the folders gets an empty folder name, printed as "top".
template <typename State>
Picture pictureOf(const State& state)
{
    QHash<QString, QString> folderNames;
    for (const FolderState& folder : state.folders) {
        folderNames[folder.id] = folder.name;
    }
    Picture picture;
    for (const InternetAccountState& account : state.internetAccounts) {
        picture.append(Account{account.id, account.login, account.name, account.password,
                               folderNames.value(account.parentID), account.isShared()});
    }
    return picture;
}

} // namespace

// The empty string after the switch is for a value outside the enumeration. Leaving out a default
// case lets the compiler warn when a kind is added and not named here.
QString toString(VaultKind kind)
{
    switch (kind) {
    case VaultKind::personal:
        return QStringLiteral("personal");
    case VaultKind::organisationOffline:
        return QStringLiteral("organisation (offline use allowed)");
    case VaultKind::organisationOnline:
        return QStringLiteral("organisation (offline use forbidden)");
    }
    return {};
}

// Failed and nothing return at once; the other fields count for a saved change alone. One saved in
// memory only after a refusal X reads "saved, not synchronised, lost at a lock (X)".
QString Told::toString() const
{
    switch (kind) {
    case Kind::failed:
        return QStringLiteral("failed");
    case Kind::nothing:
        return QStringLiteral("nothing told");
    case Kind::saved:
        break;
    }
    QString text = synchronised ? QStringLiteral("saved and synchronised") : QStringLiteral("saved, not synchronised");
    if (inMemoryOnly) {
        text += QStringLiteral(", lost at a lock");
    }
    if (!refusal.isEmpty()) {
        text += QStringLiteral(" (") + refusal + QLatin1Char(')');
    }
    return text;
}

// The five values go in through one call to arg, which replaces them in a single pass: a "%1"
// inside a name stays as it is. A shared account t1 reads: t1 "n1" pw p1 in Work shared.
QString Account::toString() const
{
    return QStringLiteral("%1 \"%2\" pw %3 in %4%5")
        .arg(tag, name, password, folder.isEmpty() ? QStringLiteral("top") : folder,
             shared ? QStringLiteral(" shared") : QString());
}

// The servers, the platform and the data folder are made once and outlive each simulated restart:
// they stand for what a killed process leaves behind. Starting the process comes last because it
// needs all of them.
FaultWorld::FaultWorld(VaultKind kind)
    : m_kind(kind), m_org(std::make_unique<FakeOrgServer>()), m_personal(std::make_unique<FakePersonalServer>())
{
    m_personal->registerProServer(m_org->baseUrl());
    m_org->setAnyEmailAllowed(true);
    m_org->setAllowedOffline(kind != VaultKind::organisationOnline);
    LinuxNativeSide::Options options;
    // The process number keeps apart the keychain entries of test processes running side by side.
    options.keychainService = QStringLiteral("VornalisFaultSchedule-%1").arg(QCoreApplication::applicationPid());
    const QString dir = m_data.path();
    m_platform = std::make_shared<VornalisCoreLinux>(std::make_shared<LinuxNativeSide>(options),
                                                     [dir](const QString&) { return std::optional<QString>(dir); });
    startProcess();
}

// The servers go away first, so that requests still under way end in failures, and settle gives
// them up to five seconds. Then the process-wide settings this world changed are undone, so that
// the next world in the same test program does not inherit them.
FaultWorld::~FaultWorld()
{
    m_org->setUnreachable(true);
    m_personal->setUnreachable(true);
    settle(5000);
    // The write fault is global: left in place, it would refuse the next world's writes too.
    write_refusal::setFaultForTests({});
    stopProcess();
    VornalisCorePlatform::resetInstance();
    SimpleStorage::resetCacheForTests();
    qunsetenv("VORNALIS_DATA_DIR");
}

// The order matters: the folder's path, the emptied settings cache, the platform and the blank
// state must be in place before startBusinessLogic, so that the new process reads what is on disk
// rather than what the previous one held in memory.
void FaultWorld::startProcess()
{
    qputenv("VORNALIS_DATA_DIR", m_data.path().toUtf8());
    SimpleStorage::resetCacheForTests();
    VornalisCorePlatform::setInstance(m_platform);
    resetAppStateForTests();
    m_reporter = RecordingReporter::install();
    await(AppInitializer::startBusinessLogic());
    // Changes an engine drops by itself are recorded here, beside the ones noteDropsAtLock adds at
    // a lock or a quit. The callback holds `this`, so stopProcess has to clear it.
    ProVaultOrchestrator::onUnsentChangesDropped = [this](std::int64_t, std::optional<int> count) {
        m_dropsSaid.append(count);
    };
    // This gives the personal server's address; the organisation's address is passed at enrolment,
    // in setUp.
    ServiceLocator::instance().registerVornalisApi(
        std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), m_personal->baseUrl()));
    isAppVisibleNotifier().setValue(true);
}

// The drop callback is cleared before the engines stop, so that nothing said during the teardown
// counts as told to the user.
void FaultWorld::stopProcess()
{
    ProVaultOrchestrator::onUnsentChangesDropped = {};
    AppInitializer::stopBusinessLogic();
    resetAppStateForTests();
}

// Makes the vault of the chosen kind, then the folders the schedules place accounts in. On failure
// it returns false, with the reason in `why` where a step gave one.
bool FaultWorld::setUp(QString& why)
{
    if (!organisation()) {
        CreatePersoVaultCallbacks callbacks;
        bool made = false;
        callbacks.onNameTaken = [](const QString&) {};
        callbacks.onVaultCreated = [](const QString&) {};
        callbacks.onSuccess = [&made] { made = true; };
        callbacks.onVornalisError = [&why](std::exception_ptr e) { why = failureName(e); };
        callbacks.onOtherError = [&why] { why = QStringLiteral("other error"); };
        await(storyCreatePersoVault(QStringLiteral("Personal"), callbacks));
        if (!made || !currentVault().value()) {
            why = QStringLiteral("the personal vault was not made: ") + why;
            return false;
        }
        m_index = currentVault().value()->index;
        const auto vault = persoVault();
        // Without the sync identity onServer could not find this vault's events on the fake
        // server, so a vault that lacks it ends the set-up here.
        if (!vault || !vault->content() || !vault->content()->metadata.syncID) {
            why = QStringLiteral("the personal vault has no server identity");
            return false;
        }
        m_syncId = *vault->content()->metadata.syncID;
        m_syncKey = vault->content()->metadata.syncKey;
    } else {
        // The enrolment counts as done when the last callback runs. Being asked for a code is a
        // failure here: the constructor lets any email address in, and nobody is there to type
        // one.
        bool ready = false;
        ProSetupStory::SubmitEmailCallbacks callbacks{
            [&why] { why = QStringLiteral("enrolment failed"); },
            [&why](std::int64_t) { why = QStringLiteral("a code was asked"); },
            [&why](std::exception_ptr e) { why = QStringLiteral("enrolment refused: ") + failureName(e); },
            [&ready] { ready = true; }};
        await(ProSetupStory::proSetupSubmitEmail(ProVaultConfig{QStringLiteral("Org"), false}, m_email,
                                                 m_org->baseUrl(), callbacks));
        if (!ready) {
            return false;
        }
        // The vault just enrolled is taken to be the last of the list.
        m_index = vaultListOrchestrator().rawVaultList().proVaultList.last().index;
        // Opened, locked and opened again, as a vault in use: the second unlock writes the offline
        // copy where the organisation allows it.
        bool asked = false;
        // The lock in between is what makes the second unlock a real one: unlock returns at once
        // when the vault is already open.
        if (!unlock() || !lock(true, asked) || !unlock()) {
            why = QStringLiteral("the first unlocks failed");
            return false;
        }
    }
    // The folders are made directly under the root; move relies on it when it gives the root as
    // the target's parent.
    for (const QString& name : kFolders) {
        bool made = false;
        await(storyCreateFolder(
            name, kRootFolderId, [] {}, [&made] { made = true; }));
        if (!made) {
            why = QStringLiteral("the folder %1 was not made").arg(name);
            return false;
        }
    }
    // Lets the synchronisation these creations started come to rest, so that the first step of a
    // schedule does not overlap it.
    settle();
    return true;
}

// --- The process ----------------------------------------------------------------------------------

void FaultWorld::kill() { killFrom(snapshotOf(m_data.path())); }

// Ends the process as if it had stopped when `atKill` was taken, then starts another on those
// bytes. What the old process does after that instant must not count, which is why it is cut off,
// drained and undone, in that order.
void FaultWorld::killFrom(const std::map<QString, QByteArray>& atKill)
{
    // From here the killed process neither reaches a server nor writes: what it still runs ends in
    // failures, and whatever it wrote is undone below.
    m_org->setUnreachable(true);
    m_personal->setUnreachable(true);
    write_refusal::setFaultForTests([](const QString&) { return EIO; });
    settle();
    // A weak pointer taken before the stop shows when the last owner lets go of the engine,
    // without keeping it alive.
    const std::weak_ptr<void> engine =
        organisation() ? std::weak_ptr<void>(proVault()) : std::weak_ptr<void>(persoVault());
    stopProcess();
    // Whatever the killed engine still runs ends before the next process starts.
    QElapsedTimer draining;
    draining.start();
    // Waiting runs the event loop, where the old engine's coroutines finish. Five seconds is the
    // limit, so that an engine somebody still owns does not hang the test.
    while (!engine.expired() && draining.elapsed() < 5000) {
        waitMilliseconds(2);
    }
    // Once set, the flag stays set: a later kill that drains well does not hide an earlier one
    // that did not.
    m_killedEngineLingered = m_killedEngineLingered || !engine.expired();
    // The bytes come back once the old engine has been given time to end and before the new
    // process reads them.
    restoreSnapshot(m_data.path(), atKill);
    // The EIO fault and the unreachable servers belonged to the kill. The schedule's own
    // conditions return here: a disk refusal still in force, and servers away or back as
    // m_serversAway says.
    applyDiskRefusal();
    m_org->setUnreachable(m_serversAway);
    m_personal->setUnreachable(m_serversAway);
    startProcess();
}

// A quit the user agrees to, followed by a new start. `lose` is the answer given if the
// application asks about unsent changes, and `asked` tells whether it did. When the story does not
// agree to the quit, the process runs on and the result is false.
bool FaultWorld::quit(bool lose, bool& asked)
{
    asked = false;
    m_saidAtLock.clear();
    const bool agreed = await(storyPrepareLockAllWithUnsentChanges(
        [&asked, lose]() -> QCoro::Task<bool> {
            asked = true;
            co_return lose;
        },
        [this](std::exception_ptr failure) { m_saidAtLock = failureName(failure); }));
    if (!agreed) {
        return false;
    }
    await(AppQuit::prepareToQuit());
    settle();
    // The drops are read before stopProcess resets the application state.
    noteDropsAtLock(asked, lose);
    stopProcess();
    startProcess();
    return true;
}

// --- The vault ------------------------------------------------------------------------------------

bool FaultWorld::unlocked() const
{
    // The engine may be absent, so it is tested before it is asked. proVault and persoVault each
    // give null for the other kind of vault.
    return organisation() ? (proVault() && proVault()->isUnlocked()) : (persoVault() && persoVault()->isUnlocked());
}

// Opens the vault as its user would and makes it the current one. An open vault is only made
// current again. The result is true when the process reports success and the engine is also
// unlocked once things are quiet; otherwise, for an organisation, m_unlockNotes tells what
// happened.
bool FaultWorld::unlock()
{
    if (unlocked()) {
        setCurrentVault(m_index, organisation());
        return true;
    }
    bool opened = false;
    if (organisation()) {
        ProVaultUnlockRequest request;
        request.vaultIndex = m_index;
        // The notes describe the latest attempt alone, whereas m_passwordsRefusedTyped keeps
        // adding up from one unlock to the next.
        m_unlockNotes.clear();
        const QString password = m_masterPassword;
        // The user types the master password, then the former ones (an offline copy still opens with
        // the password it was written with).
        QStringList* notes = &m_unlockNotes;
        int* refused = &m_passwordsRefusedTyped;
        // Builds a typing user from a list of passwords. The inner lambda is a coroutine, and its
        // captures live in the lambda object, not in the coroutine's frame: that object must
        // outlive the dialog's answer, and `request` keeps it through the await below.
        const auto typing = [notes, refused](QStringList candidates) {
            return [candidates, notes,
                    refused](MasterPasswordDialogRequest prompt) -> QCoro::Task<std::optional<QString>> {
                // Tries the candidates in order until one is accepted. With P2 current and P1
                // former, on a copy written under P1, P2 is refused, noted and counted, then P1 is
                // returned. When none is accepted, the empty answer stands for a closed dialog.
                for (const QString& candidate : candidates) {
                    auto checking = prompt.onCheckPassword(candidate);
                    const CheckPasswordResult result = co_await std::move(checking);
                    if (std::holds_alternative<CheckPasswordSuccess>(result)) {
                        co_return std::optional<QString>(candidate);
                    }
                    // A check that ended in an error is noted but not counted, because it says
                    // nothing about the password; neither is a try that was held back. The counter
                    // moves for a plain refusal alone.
                    if (const auto* error = std::get_if<CheckPasswordError>(&result)) {
                        notes->append(QStringLiteral("password check: ") + failureName(error->exception));
                    } else {
                        *refused += std::holds_alternative<CheckPasswordFailed>(result) ? 1 : 0;
                        notes->append(std::holds_alternative<CheckPasswordFailed>(result)
                                          ? QStringLiteral("password refused")
                                          : QStringLiteral("password tries temporised"));
                    }
                }
                co_return std::nullopt;
            };
        };
        // The current password comes first, then the former ones from the latest to the oldest,
        // the order changeMasterPasswordElsewhere keeps.
        request.askMasterPassword = typing(QStringList{m_masterPassword} + m_formerPasswords);
        // Changes kept under a password another device changed since: the user gives the former
        // ones too, the latest first.
        request.askFormerMasterPassword = typing(m_formerPasswords);
        // Asked for a new master password, the user gives the current one again, so that
        // m_masterPassword stays right.
        request.askNewMasterPassword = [password](bool) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(password);
        };
        request.onError = [this](UiStoryOnSelectVaultForUnlockErrors error) { m_unlockNotes.append(toString(error)); };
        request.onPendingAuthorization = [this](std::int64_t) { m_unlockNotes.append(QStringLiteral("pending")); };
        request.showErrorNotice = [this](QString text) { m_unlockNotes.append(text); };
        auto process = ProAuthenticationProcess::create(request);
        // An exception becomes a note and a failed unlock, so that the schedule goes on and its
        // report can show it.
        try {
            opened = await(process->createOrUnlockProVault());
        } catch (...) {
            m_unlockNotes.append(QStringLiteral("thrown: ") + failureName(std::current_exception()));
            opened = false;
        }
    } else {
        // A dialog for the personal vault is closed without an answer: the vault has to open by a
        // method that needs nothing typed.
        PersoAuthenticationProcess process(
            m_index, QString(), QString(),
            [](MasterPasswordDialogRequest) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        try {
            opened = await(process.tryAllAuthMethods());
        } catch (const std::exception&) {
            opened = false;
        }
    }
    // Opening can start a synchronisation; it is left to end here, so that the check below and the
    // next step see a vault at rest.
    settle();
    if (opened && unlocked()) {
        setCurrentVault(m_index, organisation());
        return true;
    }
    return false;
}

// Locks through the logout story and tells whether the vault really is locked: a user who refuses
// to lose unsent changes can leave it open, and the result is then false. `asked` and `lose` work
// as in quit.
bool FaultWorld::lock(bool lose, bool& asked)
{
    asked = false;
    m_saidAtLock.clear();
    // storyLogout is given no vault, so the one under test is made current first.
    setCurrentVault(m_index, organisation());
    await(storyLogout([] {},
                      [&asked, lose]() -> QCoro::Task<bool> {
                          asked = true;
                          co_return lose;
                      },
                      [this](std::exception_ptr failure) { m_saidAtLock = failureName(failure); }));
    settle();
    noteDropsAtLock(asked, lose);
    return !unlocked();
}

// Turns what a lock told the user into entries of m_dropsSaid. A loss the user agreed to is
// entered without a number, a notice with the number it shows; one lock may add both.
void FaultWorld::noteDropsAtLock(bool asked, bool lose)
{
    if (asked && lose) {
        m_dropsSaid.append(std::nullopt);
    }
    // The notice the window shows, read and closed.
    if (const int dropped = changesDroppedAtLock().value().value(m_index); dropped > 0) {
        m_dropsSaid.append(dropped);
        // Emptied once read, or the next lock would record the same notice again.
        changesDroppedAtLock().setValue({});
    }
}

// --- Changes --------------------------------------------------------------------------------------

Told FaultWorld::runTracked(const Change& change, int killAfterRequests)
{
    // Both are shared with the coroutine below, which may still be running when this method
    // returns after a kill.
    auto told = std::make_shared<Told>();
    auto done = std::make_shared<bool>(false);
    // settle takes the vault for busy while this count is above zero; the coroutine brings it down
    // when the change ends, whether it succeeded or threw.
    ++m_running;
    // The kill comes at the instant the servers carried out the last request it waits for, before
    // that request's answer reaches the process: the data folder is taken as it is then.
    std::optional<FolderSnapshot> atCut;
    if (killAfterRequests > 0) {
        // Both servers count down the same number: with 3, the cut comes at the third request
        // overall, whichever server gets it.
        auto remaining = std::make_shared<int>(killAfterRequests);
        const auto onCut = [this, &atCut] {
            // The snapshot comes first. Refusing writes and cutting the servers afterwards stops
            // the process from going on while the loop below notices the cut.
            atCut = snapshotOf(m_data.path());
            write_refusal::setFaultForTests([](const QString&) { return EIO; });
            m_org->setUnreachable(true);
            m_personal->setUnreachable(true);
        };
        m_org->cutAfterRequests(remaining, onCut);
        m_personal->cutAfterRequests(remaining, onCut);
    }
    // The lambda captures nothing and takes its arguments by value, so they live in the
    // coroutine's frame. The copy of `change` matters most: the coroutine it starts reads its own
    // captures from that object, possibly after a kill has made this method return.
    auto running = [](Change change, std::shared_ptr<Told> told, std::shared_ptr<bool> done,
                      int* count) -> QCoro::Task<void> {
        try {
            auto changing = change(told);
            co_await std::move(changing);
        } catch (...) {
            // The stories never throw; a failure of the harness's own steps ends the change unsaid.
        }
        *done = true;
        --*count;
    }(change, told, done, &m_running);
    QElapsedTimer waited;
    waited.start();
    // Each short wait runs the event loop, where the story and the fake servers advance. The loop
    // ends when the change is done, when the cut has come, or after a minute.
    while (!*done && !atCut && waited.elapsed() < 60000) {
        waitMilliseconds(1);
    }
    // The hooks go before anything else happens, because they refer to the local `atCut`.
    m_org->cutAfterRequests(nullptr, {});
    m_personal->cutAfterRequests(nullptr, {});
    if (atCut) {
        // Whatever the story says from now on, nobody sees it.
        killFrom(*atCut);
        return Told{};
    }
    // A change that has not ended within the minute is killed where it stands, and what it had
    // said so far is not returned.
    if (!*done) {
        kill();
        return Told{};
    }
    settle();
    // Copied before a possible kill, so that callbacks running while the old process drains cannot
    // alter what the user had already been told.
    const Told result = *told;
    // Reached when the change needed fewer requests than the kill waited for: with 3 asked and 2
    // made, no cut came. The user did hear the answer, so it is returned even though the process
    // is killed.
    if (killAfterRequests > 0) {
        // The change ended first: the kill comes right after it, before anything else runs.
        kill();
    }
    return result;
}

// Zero means no kill at all.
Told FaultWorld::run(const Change& change) { return runTracked(change, 0); }

// `requests` must be at least 1 for the kill to happen: runTracked reads zero as a plain run.
Told FaultWorld::runThenKill(const Change& change, int requests) { return runTracked(change, requests); }

// The tag is stored as the login, which the Pictures read back as the account's tag, so it
// survives edits of the name and password. The folder's identifier is looked up when the change
// runs, not when it is built.
FaultWorld::Change FaultWorld::create(QString tag, QString name, QString password, QString folder)
{
    return [this, tag, name, password, folder](std::shared_ptr<Told> told) -> QCoro::Task<void> {
        InternetAccountFields fields;
        fields.name = name;
        fields.login = tag;
        fields.password = password;
        fields.urls = QStringList{QStringLiteral("https://example.com")};
        fields.parentID = folderId(folder);
        auto story = storyAddInternetAccount(fields, failedInto(told), savedInto(told));
        co_await std::move(story);
    };
}

// Starts from the fields shown at that moment and replaces the name and the password, so that the
// others are saved as they were. If the account is no longer found, the change ends without
// telling anything.
FaultWorld::Change FaultWorld::edit(Account account, QString name, QString password)
{
    return [account, name, password](std::shared_ptr<Told> told) -> QCoro::Task<void> {
        const auto shown = findInternetAccount(account.id);
        if (!shown) {
            co_return;
        }
        InternetAccountFields fields = shown->fields();
        fields.name = name;
        fields.password = password;
        auto story = storyEditInternetAccount(
            account.id, fields, failedInto(told), [] {}, savedInto(told));
        co_await std::move(story);
    };
}

namespace {
// Looks among the accounts on display, as a user picking one would; null when the account is not
// there, which the changes below take as nothing to do.
CredentialPtr shownElement(const QString& id)
{
    for (const auto& account : internetAccountListState().value()) {
        if (account->id == id) {
            return account;
        }
    }
    return nullptr;
}
} // namespace

// Shared and unshared accounts move through different stories. The choice rests on the element
// shown when the change runs, not on `account`, which may describe an earlier state.
FaultWorld::Change FaultWorld::move(Account account, QString folder)
{
    return [this, account, folder](std::shared_ptr<Told> told) -> QCoro::Task<void> {
        const CredentialPtr element = shownElement(account.id);
        if (!element) {
            co_return;
        }
        const QString target = folderId(folder);
        if (element->isShared()) {
            auto story = storyMoveSharedCredential(
                element, [](bool) -> QCoro::Task<bool> { co_return true; },
                [target]() -> QCoro::Task<std::optional<QString>> {
                    std::optional<QString> picked(target);
                    co_return picked;
                },
                savedInto(told), failedInto(told));
            co_await std::move(story);
            co_return;
        }
        // Built by hand rather than picked from a list: the parent is the root because setUp made
        // the folders there.
        FolderForDisplay folderShown;
        folderShown.id = target;
        folderShown.name = folder;
        folderShown.parentID = kRootFolderId;
        auto story = storyMoveCredential(
            element,
            [folderShown]() -> QCoro::Task<std::optional<FolderForDisplay>> {
                std::optional<FolderForDisplay> picked(folderShown);
                co_return picked;
            },
            failedInto(told), failedInto(told), savedInto(told));
        co_await std::move(story);
    };
}

// As in move, the element shown at run time decides between the two deletion stories. The user
// agrees to each confirmation.
FaultWorld::Change FaultWorld::remove(Account account)
{
    return [account](std::shared_ptr<Told> told) -> QCoro::Task<void> {
        const CredentialPtr element = shownElement(account.id);
        if (!element) {
            co_return;
        }
        if (element->isShared()) {
            auto story = storyDeleteSharedCredential(
                element, [] {}, yes, savedInto(told), failedInto(told),
                [told](std::exception_ptr) { told->kind = Told::Kind::failed; });
            co_await std::move(story);
            co_return;
        }
        auto story = storyDeleteCredential(
            element, [] {}, yes, failedInto(told), savedInto(told));
        co_await std::move(story);
    };
}

// Does nothing for an account that is already shared, so a drawn step that no longer applies
// leaves `told` unfilled. Confirmations are accepted, and "Me" answers the name that is asked for.
FaultWorld::Change FaultWorld::share(Account account)
{
    return [account](std::shared_ptr<Told> told) -> QCoro::Task<void> {
        const CredentialPtr element = shownElement(account.id);
        if (!element || element->isShared()) {
            co_return;
        }
        auto story = storyShareCredential(
            element, yes, yes,
            [](QString) -> QCoro::Task<std::optional<QString>> {
                std::optional<QString> shownAs(QStringLiteral("Me"));
                co_return shownAs;
            },
            failedInto(told), savedInto(told));
        co_await std::move(story);
    };
}

FaultWorld::Change FaultWorld::unshare(Account account)
{
    return [account](std::shared_ptr<Told> told) -> QCoro::Task<void> {
        const CredentialPtr element = shownElement(account.id);
        if (!element || !element->isShared()) {
            co_return;
        }
        // A failed un-share says why: the server's refusal to delete a shared vault says it for
        // every un-share that refusal takes back.
        auto story = storyUnshareCredential(element, savedInto(told), failedInto(told), [told](std::exception_ptr e) {
            told->kind = Told::Kind::failed;
            told->refusal = failureName(e);
        });
        co_await std::move(story);
    };
}

FaultWorld::Change FaultWorld::import(QList<Account> rows)
{
    QByteArray csv = "name,url,username,password\n";
    for (const Account& row : rows) {
        csv += row.name.toUtf8() + ",https://imported.example," + row.tag.toUtf8() + ',' + row.password.toUtf8() + '\n';
    }
    // The file is written when the change is built, before it runs; the growing number gives each
    // import a file of its own.
    const QString path = writeTestFile(QDir(m_files.path()), QStringLiteral("import-%1.csv").arg(++m_imports), csv);
    return [path](std::shared_ptr<Told> told) -> QCoro::Task<void> {
        auto story = storyOnImportPressed([] {}, [told] { told->kind = Told::Kind::failed; },
                                          [told](ImportReport, SaveOutcome outcome) { savedInto(told)(outcome); },
                                          [path]() -> QCoro::Task<std::optional<PickFileResult>> {
                                              std::optional<PickFileResult> picked(PickFileResult{path});
                                              co_return picked;
                                          },
                                          []() -> QCoro::Task<bool> { co_return false; },
                                          [told](std::exception_ptr) { told->kind = Told::Kind::failed; });
        co_await std::move(story);
    };
}

// --- Outside the device ---------------------------------------------------------------------------

void FaultWorld::setServersAway(bool away)
{
    // Remembered as well as applied, because a kill makes both servers unreachable and then
    // restores what this flag says.
    m_serversAway = away;
    m_org->setUnreachable(away);
    m_personal->setUnreachable(away);
}

void FaultWorld::loseNextAnswer(const QString& route)
{
    // Only the server that holds this kind of vault is armed; the route is one of that server's.
    if (organisation()) {
        m_org->loseNextReply(route);
    } else {
        m_personal->loseNextReply(route);
    }
}

void FaultWorld::refuseNext(const QString& route, int status, const QByteArray& body)
{
    if (organisation()) {
        m_org->injectOnce(route, status, body);
    } else {
        m_personal->injectOnce(route, status, body);
    }
}

// An error of 0 lifts the refusal. Otherwise writes to the files `names` accepts fail with that
// error, and go on failing after a kill.
void FaultWorld::refuseDisk(int error, std::function<bool(const QString&)> names)
{
    m_diskError = error;
    m_diskNames = std::move(names);
    applyDiskRefusal();
}

bool FaultWorld::diskRefuses(const QString& shortName) const
{
    return m_diskError != 0 && m_diskNames && m_diskNames(shortName);
}

// Kept apart from refuseDisk because killFrom puts its own fault in the same global place and
// calls this to bring the schedule's back. The installed function holds copies, not `this`.
void FaultWorld::applyDiskRefusal()
{
    if (m_diskError == 0) {
        write_refusal::setFaultForTests({});
        return;
    }
    const int error = m_diskError;
    const auto names = m_diskNames;
    write_refusal::setFaultForTests([error, names](const QString& name) { return names(name) ? error : 0; });
}

// The server changes first; if it refuses, the passwords known here stay as they were. Going from
// P1 to P2 to P3 leaves P3 current and P2, P1 as the former ones, the order unlock types them in.
bool FaultWorld::changeMasterPasswordElsewhere(const QString& newPassword)
{
    if (!m_org->changeMasterPasswordElsewhere(m_email, m_masterPassword, newPassword)) {
        return false;
    }
    m_formerPasswords.prepend(m_masterPassword);
    m_masterPassword = newPassword;
    return true;
}

// Applies to the shared vaults that exist now; one created later is not touched by this call.
void FaultWorld::setManagerRights(bool manager)
{
    for (const int id : m_org->sharedVaultIdsOf(m_email)) {
        m_org->setManagerRight(id, m_email, manager);
    }
}

// The server knows the device by an identifier, which is read from the application's own vault
// list at this vault's index.
void FaultWorld::setDeviceDeactivated(bool deactivated)
{
    m_deactivated = deactivated;
    QString deviceId;
    for (const ProVaultPublicDescription& description : vaultListOrchestrator().rawVaultList().proVaultList) {
        if (description.index == m_index) {
            deviceId = description.deviceId;
        }
    }
    m_org->setDeviceStatus(m_email, deviceId,
                           deactivated ? FakeOrgServer::DeviceStatus::revokedByAdmin
                                       : FakeOrgServer::DeviceStatus::authorized);
}

// --- What each side holds -------------------------------------------------------------------------

Picture FaultWorld::onDevice() const
{
    // A locked vault gives an empty Picture, the same as an open vault with no accounts: callers
    // that need the difference must ask unlocked.
    if (!unlocked()) {
        return {};
    }
    QHash<QString, QString> folderNames;
    for (const auto& folder : folderListState().value()) {
        folderNames[folder->id] = folder->name;
    }
    Picture picture;
    // Reads the lists the interface shows, so that the comparison covers what the user sees and
    // not just the engine's state.
    for (const auto& account : internetAccountListState().value()) {
        picture.append(Account{account->id, account->login, account->name, account->password,
                               folderNames.value(account->parentID), account->isShared()});
    }
    return picture;
}

// Rebuilds the vault from what the server stores, without the device's state, using the
// application's own decryption and state building. This shows what another device would obtain.
Picture FaultWorld::onServer()
{
    if (organisation()) {
        // Opened with the current master password, so data written under a former one gives an
        // empty Picture.
        const std::optional<QString> clear = FakeOrgServer::openVaultData(m_masterPassword, m_org->vaultData(m_email));
        if (!clear) {
            return {};
        }
        const RawProVaultContent content = RawProVaultContent::fromJson(json::parse(*clear));
        std::vector<ProSharedVaultState> sharedVaults;
        const int userId = m_org->userId(m_email);
        for (const int id : m_org->sharedVaultIdsOf(m_email)) {
            const Json record = json::parse(m_org->sharedVaultJson(id));
            ProSharedVaultRemoteData remote;
            remote.id = id;
            remote.name = QString::fromStdString(record.at("name").get<std::string>());
            remote.encryptedData = QString::fromStdString(record.at("encryptedData").get<std::string>());
            remote.lastUpdatedAt = QString::fromStdString(record.at("lastUpdatedAt").get<std::string>());
            // The record lists each recipient with a key encrypted for them; the entry of this
            // vault's user gives the key its sharing key pair can open, and the manager right.
            for (const Json& recipient : record.at("recipients")) {
                if (recipient.at("id").get<int>() == userId) {
                    remote.encryptedKey = QString::fromStdString(recipient.at("encryptedKey").get<std::string>());
                    remote.isManager = recipient.at("isManager").get<bool>();
                }
            }
            sharedVaults.push_back(
                ProSharedVaultOrchestrator::fromRemoteData(remote, content.sharingKeyPair)->buildState());
        }
        return pictureOf(*ProVaultStateUnlocked::rebuild(content, sharedVaults));
    }
    QList<ServerEventResponse> events;
    const QMap<int, QString> stored = m_personal->vaultEvents(m_syncId);
    // QMap iterates by ascending key, so the events are replayed in the order of their numbers.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        events.append(ServerEventResponse{it.key(), it.value()});
    }
    std::vector<VornalisEvent> log;
    for (const PulledEvent& pulled : await(decryptServerEvents(events, QByteArray::fromBase64(m_syncKey.toLatin1())))) {
        // An event that did not yield an object is passed over.
        if (pulled.object) {
            log.push_back(VornalisEvent::fromJson(*pulled.object));
        }
    }
    PersoVaultFolder folder;
    // The log is folded from an empty start, so the result depends on the server's events alone.
    return pictureOf(*folder.fold(log, {}));
}

// Lists the top level of the data folder, sorted by name. The prefix may stand anywhere in a name,
// so files that carry something in front of it are found too.
QStringList FaultWorld::vaultFiles() const
{
    const QString prefix = VornalisFiles::vaultFilesPrefix(m_index);
    QStringList names;
    for (const QString& name : QDir(m_data.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name.contains(prefix)) {
            names.append(name);
        }
    }
    return names;
}

QStringList FaultWorld::forbiddenFiles() const
{
    QStringList forbidden;
    // Where offline use is allowed, or for a personal vault, no file is forbidden and the list is
    // empty.
    if (m_kind != VaultKind::organisationOnline) {
        return forbidden;
    }
    // The device's key pairs, and the numbers of shared vaults a share lost with the vault's queue
    // left on the server (to delete at the next unlock): nothing of the vault's content.
    const QString sharesToPlace = ProVaultSharesToPlacePersistor::fileName(m_index);
    for (const QString& name : vaultFiles()) {
        if (!name.endsWith(QStringLiteral("KeyPair.txt")) && !name.endsWith(sharesToPlace)) {
            forbidden.append(name);
        }
    }
    return forbidden;
}

// Hands over the failures reported since the last call and empties the list, so that each is
// counted for one step alone.
QStringList FaultWorld::takeReports()
{
    QStringList names;
    if (m_reporter) {
        for (const auto& report : m_reporter->reports) {
            names.append(failureName(report.exception));
        }
        m_reporter->reports.clear();
    }
    return names;
}

std::shared_ptr<ProVaultOrchestrator> FaultWorld::proVault() const
{
    return organisation() ? vaultListOrchestrator().proVault(m_index) : nullptr;
}

std::shared_ptr<PersoVaultOrchestrator> FaultWorld::persoVault() const
{
    return organisation() ? nullptr : vaultListOrchestrator().personalVault(m_index);
}

// Runs the event loop until three readings in a row, 2 ms apart, find neither a change running nor
// a synchronisation. A single quiet reading could fall between two pieces of work: quiet, quiet,
// busy starts again from zero. After maxMs it returns anyway, without saying that things were
// still busy.
void FaultWorld::settle(int maxMs)
{
    QElapsedTimer waited;
    waited.start();
    int quiet = 0;
    while (waited.elapsed() < maxMs && quiet < 3) {
        waitMilliseconds(2);
        const bool busy = m_running > 0 || synchronizationState().value() == SyncState::syncing;
        quiet = busy ? 0 : quiet + 1;
    }
}

// Shared vaults appear in the same list as folders and are skipped, so that one with the same name
// is not taken for the folder. An empty or unknown name gives the root.
QString FaultWorld::folderId(const QString& name) const
{
    if (name.isEmpty()) {
        return kRootFolderId;
    }
    for (const auto& folder : folderListState().value()) {
        if (folder->name == name && !folder->isSharedVault) {
            return folder->id;
        }
    }
    return kRootFolderId;
}

} // namespace vornalis::test::faults
