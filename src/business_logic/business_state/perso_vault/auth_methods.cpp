// Opening a personal vault from its file with a password.
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/secure_bytes.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/memory_release.h"

#include <future>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

namespace vornalis {

struct PersoVaultOrchestrator::ParsedVaultContent {
    std::optional<RawPersoVaultContent> content;
    // Made on the worker with the content: the copy that tells later whether the file must be
    // written again, and the vault's own log already folded (the shared vaults, read later on the
    // interface thread, are folded on top of it there).
    std::shared_ptr<const WrittenContent> fileContent;
    PersoVaultFolder folder;
    std::vector<CollectedReport> reports; // made while reading, sent from the interface thread
    std::exception_ptr failure;
};

namespace {

// A file that is not the two lines of a vault file is damaged. That is met while the file is read
// beside the key derivation, and dealt with on the interface thread once the derivation is over:
// the user is told so, and the reason goes to the report.
struct UnreadableFileLines {
    std::exception_ptr problem;
};

// Whether a vault file's first line starts by naming its format ("format" and four letters or
// digits), known to this version or not.
bool namesAFormat(const QByteArray& head)
{
    static constexpr QByteArrayView kFormat("format");
    if (head.size() < kFormat.size() + 4 || !head.startsWith(kFormat)) {
        return false;
    }
    for (qsizetype i = kFormat.size(); i < kFormat.size() + 4; ++i) {
        const char c = head[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

} // namespace

void PersoVaultOrchestrator::prepareOpening(ParsedVaultContent& parsed)
{
    // The record of what the file holds is made beside the fold: both only read the content.
    const RawPersoVaultContent& content = *parsed.content;
    std::future<WrittenContent> recording;
    try {
        recording = std::async(std::launch::async, [&content]() { return WrittenContent::of(content); });
    } catch (const std::system_error&) {
        // No thread to be had: made here after the fold.
    }
    // What was folded while reading is kept if the log begins with it; the queue comes on top.
    parsed.folder.fold(content, {});
    parsed.fileContent =
        std::make_shared<const WrittenContent>(recording.valid() ? recording.get() : WrittenContent::of(content));
}

QCoro::Task<void> PersoVaultOrchestrator::authWithoutPassword()
{
    auto self = shared_from_this();
    m_builtInPasswordRefused = false;
    if (co_await perso_storage::hasPassword(vaultIndex())) {
        throw WrongMasterPasswordException();
    }
    // The decryption cannot tell damage from another password; the settings say none was set.
    bool refused = false;
    try {
        auto unlocking = unlockWithPassword(defaultMasterPassword(), QStringLiteral("perso_vault.authWithoutPassword"));
        co_await std::move(unlocking);
    } catch (const WrongMasterPasswordException&) {
        refused = true;
    }
    if (refused) {
        m_builtInPasswordRefused = true;
        reportExceptionInBackground(
            std::make_exception_ptr(CorruptedVaultDataException(
                QStringLiteral("The vault file does not open with the built-in password of a vault without one"))),
            QStringLiteral("perso_vault.authWithoutPassword"));
        throw WrongMasterPasswordException();
    }
}

QCoro::Task<void> PersoVaultOrchestrator::authWithPassword(QString password)
{
    auto self = shared_from_this();
    co_await unlockWithPassword(std::move(password), QStringLiteral("perso_vault.authWithPassword"));
}

QCoro::Task<void> PersoVaultOrchestrator::unlockWithPassword(QString password, QString context)
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ParsedVaultContent> parsed = co_await authenticateWithPassword(password);
        co_await openWithDecryptedContent(parsed, context);
    } catch (...) {
        failure = std::current_exception();
    }
    // The file, its decoded and decrypted forms and the parse are gone now, whatever the outcome.
    releaseFreedMemoryInBackground();
    if (failure) {
        wipeFailedUnlock();
        std::rethrow_exception(failure);
    }
}

void PersoVaultOrchestrator::wipeFailedUnlock()
{
    // A vault that another attempt opened meanwhile keeps what it opened with.
    if (isUnlocked()) {
        return;
    }
    m_content.reset();
    m_fileState.reset();
    wipe(m_masterPassword);
    m_encryptedMasterPasswordBackup.clear();
    m_sharedVaultOrchestrators = {};
    m_trustedContacts = {};
}

QCoro::Task<std::shared_ptr<PersoVaultOrchestrator::ParsedVaultContent>>
PersoVaultOrchestrator::authenticateWithPassword(QString password)
{
    auto self = shared_from_this();
    // The file is opened and its first bytes, which say how the key is derived, are read; the rest
    // of it is read while the key is derived. Its first line (the whole vault, in Base64) is decoded
    // and opened inside the buffer it is read into: no text copy of it is ever made, and nothing
    // else of it is held meanwhile.
    std::optional<PersoVaultPersistor::Opened> file =
        co_await perso_storage::openVaultFile(vaultIndex(), VornalisCryptographyV2::kPasswordBoxHeadBytes);
    if (!file) {
        throw EmptyVaultDataException();
    }
    auto secondLine = std::make_shared<QString>();
    auto readFirstLine = [opened = file->file, secondLine]() {
        QByteArray bytes = opened->readAll();
        try {
            *secondLine = PersoDataFileContent::takeSecondLine(bytes);
        } catch (...) {
            throw UnreadableFileLines{std::current_exception()};
        }
        return bytes;
    };
    const QByteArray head = PersoDataFileContent::firstLineStart(std::move(file->head));
    file.reset();
    Utf8DecryptionResult clear;
    std::exception_ptr unreadableLines;
    try {
        clear =
            co_await VornalisCryptographyV2::decryptBytesWithPasswordToUtf8(head, std::move(readFirstLine), password);
    } catch (const UnreadableFileLines& unreadable) {
        unreadableLines = unreadable.problem;
    } catch (const BadCryptoFormatException&) {
        // A format this version does not know comes from a newer one; a line that names no format
        // at all (empty, cut, overwritten) is damaged data.
        if (namesAFormat(head)) {
            throw;
        }
        unreadableLines = std::current_exception();
    }
    if (unreadableLines) {
        reportExceptionInBackground(unreadableLines, QStringLiteral("PersoVaultOrchestrator.readVaultFile"));
        throw CorruptedVaultDataException();
    }
    const QString encryptedMasterPasswordBackup = std::move(*secondLine);
    if (!clear.authenticationSuccess || !clear.value) {
        throw WrongMasterPasswordException();
    }
    // The reading of the content is pure and runs off the interface thread; its reports and a
    // failure are carried back and dealt with here. The decrypted text has one holder, the worker,
    // which wipes it once read.
    auto contentUtf8 = std::make_shared<QByteArray>(std::move(*clear.value));
    clear.value.reset();
    auto parse = [contentUtf8]() {
        auto parsed = std::make_shared<ParsedVaultContent>();
        ReportCollector collector;
        // The vault's own log is folded while the rest of it is still being read; the fold's reports
        // come after the reading's, as when the log is folded once read.
        std::vector<CollectedReport> foldReports;
        const auto foldAhead = [&parsed, &foldReports](const VornalisEvent& event) {
            ReportCollector eventReports;
            parsed->folder.foldAhead(event);
            std::vector<CollectedReport> made = eventReports.take();
            std::move(made.begin(), made.end(), std::back_inserter(foldReports));
        };
        try {
            parsed->content.emplace(RawPersoVaultContent::fromUtf8(*contentUtf8, foldAhead));
        } catch (...) {
            parsed->failure = std::current_exception();
        }
        // Megabytes of clear text are wiped beside the rest of the opening, which no longer reads them.
        std::future<void> wiping;
        try {
            wiping = std::async(std::launch::async, [contentUtf8]() { wipe(*contentUtf8); });
        } catch (const std::system_error&) {
            wipe(*contentUtf8); // no thread to be had
        }
        if (parsed->content) {
            reportCollected(std::move(foldReports));
            try {
                prepareOpening(*parsed);
            } catch (...) {
                parsed->failure = std::current_exception();
            }
        }
        if (wiping.valid()) {
            wiping.get();
        }
        parsed->reports = collector.take();
        return parsed;
    };
    auto parsing = runOnWorker(std::move(parse));
    std::shared_ptr<ParsedVaultContent> parsed = co_await std::move(parsing);
    // The password and the file's password backup are kept once the reading is over: a lock
    // meanwhile would clear them, and a backup cleared that way would be written back empty at the
    // next save.
    m_masterPassword = password;
    m_encryptedMasterPasswordBackup = encryptedMasterPasswordBackup;
    co_await refreshBiometricCopyIfNeeded();
    co_return parsed;
}

void PersoVaultOrchestrator::checkPasswordBackup()
{
    // Newest first: the line is made with the newest key, an older one may still be there from
    // before a key came from another device.
    std::vector<QString> keys;
    const auto collect = [&keys](const VornalisEvent& event) {
        if (const auto* generated = event.as<PasswordBackupKeyGenerationEvent>()) {
            keys.push_back(generated->passwordBackupKey);
        }
    };
    for (auto it = m_content->eventQueue.crbegin(); it != m_content->eventQueue.crend(); ++it) {
        collect(*it);
    }
    for (auto it = m_content->eventList.crbegin(); it != m_content->eventList.crend(); ++it) {
        collect(it->second);
    }
    // No key (a vault from before backups) or no backup yet: nothing to check against.
    if (keys.empty() || m_encryptedMasterPasswordBackup.isEmpty()) {
        return;
    }
    for (const QString& key : keys) {
        try {
            const DecryptionResult opened = VornalisCryptographyV2::decryptWithSecretKey(
                m_encryptedMasterPasswordBackup, QByteArray::fromBase64(key.toLatin1()));
            if (opened.authenticationSuccess && opened.value && constantTimeEquals(*opened.value, m_masterPassword)) {
                return;
            }
        } catch (...) {
            break; // not a text of that format at all
        }
    }
    m_encryptedMasterPasswordBackup =
        VornalisCryptographyV2::encryptWithSecretKey(m_masterPassword, QByteArray::fromBase64(keys.front().toLatin1()));
    reportExceptionInBackground(
        std::make_exception_ptr(CorruptedVaultDataException(QStringLiteral(
            "The master-password backup of the vault file was damaged: rebuilt from the password used"))),
        QStringLiteral("PersoVaultOrchestrator.checkPasswordBackup"));
}

QCoro::Task<void> PersoVaultOrchestrator::refreshBiometricCopyIfNeeded()
{
    auto self = shared_from_this();
    if (!m_needsBiometryRefresh) {
        co_return;
    }
    // The biometric item held a password that no longer opens the file: it gets the one that did.
    // A biometric store that fails must not keep the user out of a vault whose password is right,
    // so the failure is reported and the opening goes on (the store has undone its set-up).
    std::exception_ptr failure;
    try {
        co_await setupAuthenticationWithBiometrics();
    } catch (...) {
        failure = std::current_exception();
    }
    m_needsBiometryRefresh = false;
    if (failure) {
        reportExceptionInBackground(failure, QStringLiteral("PersoVaultOrchestrator.refreshBiometricCopy"));
    }
}

QCoro::Task<void> PersoVaultOrchestrator::openWithDecryptedContent(std::shared_ptr<ParsedVaultContent> parsed,
                                                                   QString context)
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    bool lockedMeanwhile = false;
    reportCollected(std::exchange(parsed->reports, {}));
    try {
        if (parsed->failure) {
            std::rethrow_exception(parsed->failure);
        }
        const auto opened = std::make_shared<RawPersoVaultContent>(std::move(*parsed->content));
        parsed->content.reset();
        m_content = opened;
        m_folder = std::move(parsed->folder);
        rememberFileState(std::move(parsed->fileContent), m_masterPassword, m_encryptedMasterPasswordBackup);
        checkPasswordBackup();
        co_await sharedVaultServices().refreshSharedVaultList(self);
        // A lock while the shared vaults were read leaves nothing to show: the unlock did not happen.
        lockedMeanwhile = m_content != opened;
        if (!lockedMeanwhile) {
            sharedVaultServices().refreshTrustedContactList(*this);
            rebuildFullState();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, context);
        throw CorruptedVaultDataException();
    }
    if (lockedMeanwhile) {
        throw VaultLockedException(QStringLiteral("The vault was locked while it was being opened"));
    }
}

} // namespace vornalis

// ---------------------------------------------------------------------------------------------
// The master password: set, changed, removed.

namespace vornalis {

namespace {

QCoro::Task<void> turnBiometryOffInBackground(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    try {
        co_await vault->setupAuthenticationWithoutBiometrics();
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("PersoVaultOrchestrator.removePassword"));
    }
}

} // namespace

struct PersoVaultOrchestrator::PasswordChange {
    std::shared_ptr<RawPersoVaultContent> content;
    VornalisEvent event;
    bool hadPassword = false;
    QString previousBackup;
};

bool PersoVaultOrchestrator::hasPassword() const { return m_masterPassword != defaultMasterPassword(); }

bool PersoVaultOrchestrator::checkPassword(const QString& password) const
{
    return m_content != nullptr && constantTimeEquals(m_masterPassword, password);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::registerPassword(QString newPassword)
{
    auto self = shared_from_this();
    co_return co_await changeMasterPassword(std::move(newPassword), false);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::removePassword()
{
    auto self = shared_from_this();
    co_return co_await changeMasterPassword(defaultMasterPassword(), true);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::changeMasterPassword(QString newPassword, bool removal)
{
    auto self = shared_from_this();
    if (!m_content) {
        throw VaultLockedException();
    }
    {
        // No synchronisation may send the change, nor write the file with the old password, until
        // the change is decided and written.
        auto guard = co_await m_synchroMutex.lock();
        if (!m_content) {
            throw VaultLockedException();
        }
        PasswordChange change;
        change.content = m_content;
        // Without a password-backup key the change cannot be made: it fails before anything changes.
        const QByteArray backupKey = QByteArray::fromBase64(getLastPasswordBackupKey().toLatin1());
        change.hadPassword = co_await perso_storage::hasPassword(vaultIndex());
        requireSameContent(change.content);
        change.previousBackup = m_encryptedMasterPasswordBackup;
        change.event = MasterPasswordUpdate{.deviceIndex = change.content->metadata.currentDeviceIndex,
                                            .masterPwd = newPassword,
                                            .date = DateTime::now()};
        change.content->eventQueue.append(change.event);

        // Until the file is written, any failure leaves no trace of the change.
        std::exception_ptr failure;
        bool backupsFailed = false;
        try {
            co_await perso_storage::setHasPassword(vaultIndex(), !removal);
            requireSameContent(change.content);
            const QString backupLine = VornalisCryptographyV2::encryptWithSecretKey(newPassword, backupKey);
            m_encryptedMasterPasswordBackup = backupLine;
            if (!removal) {
                // The contacts' backups must open with the new password before the file uses it.
                try {
                    co_await renewContactsDataBackups();
                } catch (...) {
                    backupsFailed = true;
                    throw;
                }
                requireSameContent(change.content);
            }
            // The snapshot is taken when this write's turn comes, so that no older content is
            // written after a newer one.
            auto writeGuard = co_await m_fileWriteMutex.lock();
            requireSameContent(change.content);
            const auto snapshot = std::make_shared<const RawPersoVaultContent>(*change.content);
            auto serialise = [snapshot]() { return snapshot->toUtf8(); };
            const QByteArray contentUtf8 = co_await runOnWorker(std::move(serialise));
            const QString line1 =
                co_await VornalisCryptographyV2::encryptUtf8WithPassword(contentUtf8, newPassword, false);
            requireSameContent(change.content);
            QString fileText = PersoDataFileContent{line1, backupLine}.toString(); // never a temporary in co_await
            co_await perso_storage::writeVaultFile(vaultIndex(), std::move(fileText));
            if (m_content == change.content) {
                rememberFileState(std::make_shared<const WrittenContent>(WrittenContent::of(*snapshot)), newPassword,
                                  backupLine);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            undoPasswordChange(change);
            try {
                co_await perso_storage::setHasPassword(vaultIndex(), change.hadPassword);
            } catch (...) {
                reportExceptionInBackground(std::current_exception(),
                                            QStringLiteral("PersoVaultOrchestrator.registerPassword"));
            }
            if (backupsFailed) {
                reportExceptionInBackground(failure, QStringLiteral("PersoVaultOrchestrator.registerPassword"));
                throw PasswordChangeAbortedForBackupError();
            }
            std::rethrow_exception(failure);
        }

        // The file now opens with the new password only.
        if (m_content == change.content) {
            QString previous = std::exchange(m_masterPassword, newPassword);
            wipe(previous);
        }
        if (removal) {
            // Biometric unlock goes with the password; the removal does not wait for it.
            auto started = turnBiometryOffInBackground(self);
            Q_UNUSED(started);
        } else {
            co_await updateMasterPasswordInKeychain();
        }
    }
    // Whether the vault has a password of its own is part of what the screens show: they hear of
    // the change now, not from whatever the synchronisation below happens to publish.
    rebuildFullState();
    if (removal) {
        co_await renewContactsDataBackups();
    }
    // The password is set once the file opens with it: a server out of reach only delays the event.
    std::function<QCoro::Task<void>()> startSync = [self] { return self->launchDeviceSynchro(); };
    auto kept = keepingChangesThrough(startSync, false);
    co_return co_await std::move(kept);
}

void PersoVaultOrchestrator::undoPasswordChange(const PasswordChange& change)
{
    // Exactly the event this change added leaves the queue, wherever other operations put theirs.
    QList<VornalisEvent>& queue = change.content->eventQueue;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue[i].isSameInstance(change.event)) {
            queue.removeAt(i);
            break;
        }
    }
    if (m_content == change.content) {
        m_encryptedMasterPasswordBackup = change.previousBackup;
    }
}

QCoro::Task<void> PersoVaultOrchestrator::renewContactsDataBackups()
{
    auto self = shared_from_this();
    const std::vector<TrustedContactCache> contacts = m_trustedContacts;
    for (const TrustedContactCache& contact : contacts) {
        if (contact.hasDataBackup) {
            co_await sharedVaultServices().createDataBackupWithContact(self, contact.contactRelationshipId,
                                                                       contact.contactSecretKey);
        }
    }
}

} // namespace vornalis
