/*
 * Reads, writes, sets aside and deletes the files of personal, shared and organisation vaults. The
 * public methods build a short name, pick the lock that goes with it and hand both to
 * writeOnWorker, readOnWorker or readBytesOnWorker, which keep the lock while a worker does the
 * file access. Deletions and renames are done directly, under the same locks. Reading a missing
 * file gives no value, while a refused access is raised as an exception. Setting unsent changes
 * aside renames their file to a numbered one, and is the one operation that needs two locks.
 */
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/files/write_refusal.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/helpers/async_mutex.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/pending_writes.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace vornalis {

namespace {

// Shared by all personal vaults whatever their index, so a long write of one vault delays the
// reads of another.
AsyncMutex& persoVaultMutex()
{
    static AsyncMutex mutex;
    return mutex;
}

// One lock per kind of organisation vault file.
template <typename Kind>
AsyncMutex& proVaultFileMutex()
{
    // A static in a function template exists once per Kind: the offline caches of vaults 1 and 2
    // share a lock, an offline cache and a file of unsent changes do not.
    static AsyncMutex mutex;
    return mutex;
}

// Created at first use and kept for the life of the process.
AsyncMutex& sharedVaultMutex(const QString& fileName)
{
    static std::map<QString, std::unique_ptr<AsyncMutex>> mutexes;
    auto& slot = mutexes[fileName];
    // Looking up a new name inserts a null pointer, which marks the first use. Entries are not
    // removed, so the reference returned stays valid.
    if (!slot) {
        slot = std::make_unique<AsyncMutex>();
    }
    return *slot;
}

// The file access of big vault files runs on a worker; the caller holds the lock meanwhile.
// (Parameters are copied into the lambdas, never moved: see run_on_worker.h.)
QCoro::Task<void> writeOnWorker(AsyncMutex& mutex, QString shortName, QString text)
{
    // Taken before the wait for the lock, so that a write still queued behind another one already
    // has its token.
    const PendingWrites::Token writing = PendingWrites::start();
    auto guard = co_await mutex.lock();
    const QString path = VornalisFiles::getFile(shortName);
    // A test's errno takes the same path as a real refusal, and does so before the worker starts,
    // so the existing file is left untouched.
    if (const int fault = write_refusal::faultForTests(shortName)) {
        write_refusal::raiseRefusal(path, fault, text.size(), QString::fromLocal8Bit(std::strerror(fault)));
    }
    auto work = [path, text]() { write_refusal::writeTextAtomically(path, text); };
    co_await runOnWorker(std::move(work));
}

QCoro::Task<std::optional<QString>> readOnWorker(AsyncMutex& mutex, QString shortName)
{
    auto guard = co_await mutex.lock();
    const QString path = VornalisFiles::getFile(shortName);
    // Checked under the lock, so that no deletion made through these persistors falls between this
    // check and the read.
    if (!file_io::exists(path)) {
        co_return std::nullopt;
    }
    auto work = [path]() { return write_refusal::readText(path); };
    QString text = co_await runOnWorker(std::move(work));
    co_return std::optional<QString>(std::move(text));
}

// Same steps as readOnWorker, but the bytes come back undecoded, without the conversion from UTF-8
// to QString.
QCoro::Task<std::optional<QByteArray>> readBytesOnWorker(AsyncMutex& mutex, QString shortName)
{
    auto guard = co_await mutex.lock();
    const QString path = VornalisFiles::getFile(shortName);
    if (!file_io::exists(path)) {
        co_return std::nullopt;
    }
    auto work = [path]() { return write_refusal::readAll(path); };
    QByteArray bytes = co_await runOnWorker(std::move(work));
    co_return std::optional<QByteArray>(std::move(bytes));
}

void deleteIfExists(const QString& shortName) { write_refusal::remove(VornalisFiles::getFile(shortName)); }

// Gives a failed opening the same exceptions as a failed read. Nothing follows the catch because
// raiseReadRefusal does not return.
std::shared_ptr<file_io::OpenedFile> openToRead(const QString& path)
{
    try {
        return std::make_shared<file_io::OpenedFile>(path);
    } catch (const FileAccessError& failure) {
        write_refusal::raiseReadRefusal(failure);
    }
}

} // namespace

QString PersoVaultPersistor::fileName(std::int64_t vaultIndex)
{
    return VornalisFiles::vaultFilesPrefix(vaultIndex) + QStringLiteral("DATA.txt");
}

QCoro::Task<void> PersoVaultPersistor::write(std::int64_t vaultIndex, QString text)
{
    co_await writeOnWorker(persoVaultMutex(), fileName(vaultIndex), text);
}

QCoro::Task<std::optional<QString>> PersoVaultPersistor::read(std::int64_t vaultIndex)
{
    std::optional<QString> text = co_await readOnWorker(persoVaultMutex(), fileName(vaultIndex));
    co_return text;
}

QCoro::Task<std::optional<QByteArray>> PersoVaultPersistor::readBytes(std::int64_t vaultIndex)
{
    std::optional<QByteArray> bytes = co_await readBytesOnWorker(persoVaultMutex(), fileName(vaultIndex));
    co_return bytes;
}

// The lock covers the opening and the reading of the head, then is released on return: the caller
// goes on using the opened file without it.
QCoro::Task<std::optional<PersoVaultPersistor::Opened>> PersoVaultPersistor::open(std::int64_t vaultIndex,
                                                                                  qsizetype headBytes)
{
    auto guard = co_await persoVaultMutex().lock();
    const QString path = VornalisFiles::getFile(fileName(vaultIndex));
    if (!file_io::exists(path)) {
        co_return std::nullopt;
    }
    auto work = [path, headBytes]() {
        // Opening and reading the head are one job, so both block the worker and not the calling
        // thread, and the head comes from the very file that is handed back.
        Opened opened{openToRead(path), {}};
        opened.head = opened.file->head(headBytes);
        return opened;
    };
    Opened opened = co_await runOnWorker(std::move(work));
    co_return std::optional<Opened>(std::move(opened));
}

QString PersoSharedVaultPersistor::fileName(std::int64_t vaultIndex, const QString& svElId)
{
    // The identifier comes from synchronised data: it must not be able to name another folder.
    if (svElId.contains(QLatin1Char('/')) || svElId.contains(QLatin1Char('\\')) || svElId.contains(QChar(0))) {
        // Every method of this class builds its name here, so a bad identifier is refused before a
        // lock is created or the disk is touched.
        throw std::invalid_argument("invalid shared vault element identifier");
    }
    return VornalisFiles::vaultFilesPrefix(vaultIndex) + QStringLiteral("sharedVault") + svElId
        + QStringLiteral(".txt");
}

QCoro::Task<void> PersoSharedVaultPersistor::write(std::int64_t vaultIndex, QString svElId, QString text)
{
    // One string serves as the key of the lock and as the file name; if they differed, two
    // operations on one file could run under different locks.
    const QString name = fileName(vaultIndex, svElId);
    co_await writeOnWorker(sharedVaultMutex(name), name, text);
}

QCoro::Task<std::optional<QString>> PersoSharedVaultPersistor::read(std::int64_t vaultIndex, QString svElId)
{
    const QString name = fileName(vaultIndex, svElId);
    std::optional<QString> text = co_await readOnWorker(sharedVaultMutex(name), name);
    co_return text;
}

bool PersoSharedVaultPersistor::hasFile(std::int64_t vaultIndex, const QString& svElId)
{
    // Takes no lock, so a write or a deletion in progress can change the answer right after it is
    // given.
    return file_io::exists(VornalisFiles::getFile(fileName(vaultIndex, svElId)));
}

// Under the file's lock, like reads and writes: a write still in flight must not bring a deleted
// file back.
QCoro::Task<void> PersoSharedVaultPersistor::deleteFile(std::int64_t vaultIndex, QString svElId)
{
    const QString name = fileName(vaultIndex, svElId);
    auto guard = co_await sharedVaultMutex(name).lock();
    deleteIfExists(name);
}

template <typename Kind>
QString ProVaultFilePersistor<Kind>::fileName(std::int64_t vaultIndex)
{
    return VornalisFiles::vaultFilesPrefix(vaultIndex) + QLatin1String(Kind::kSuffix);
}

template <typename Kind>
QCoro::Task<void> ProVaultFilePersistor<Kind>::write(std::int64_t vaultIndex, QString text)
{
    co_await writeOnWorker(proVaultFileMutex<Kind>(), fileName(vaultIndex), text);
}

template <typename Kind>
QCoro::Task<std::optional<QString>> ProVaultFilePersistor<Kind>::read(std::int64_t vaultIndex)
{
    std::optional<QString> text = co_await readOnWorker(proVaultFileMutex<Kind>(), fileName(vaultIndex));
    co_return text;
}

template <typename Kind>
QCoro::Task<void> ProVaultFilePersistor<Kind>::deleteFile(std::int64_t vaultIndex)
{
    // Waits for a write of this kind already in progress, which would otherwise create the file
    // again after its removal.
    auto guard = co_await proVaultFileMutex<Kind>().lock();
    deleteIfExists(fileName(vaultIndex));
}

template class ProVaultFilePersistor<ProVaultOfflineCacheFile>;
template class ProVaultFilePersistor<ProVaultOfflineCacheBehindFile>;
template class ProVaultFilePersistor<ProVaultUnsentChangesFile>;
template class ProVaultFilePersistor<ProVaultSharesToPlaceFile>;

namespace {

// Protects the numbering as well as the files. setAside takes it after the lock of the unsent
// changes; code that needs both must keep that order, or two tasks could wait for each other for
// ever.
AsyncMutex& setAsideMutex()
{
    static AsyncMutex mutex;
    return mutex;
}

// Used to build the names and to find them again. raw_vault_list_persistor.cpp matches the same
// text to recognise organisation vault files, so a change here must be made there too.
const QString kSetAsideStem = QStringLiteral("UNSENT_CHANGES_SET_ASIDE");

} // namespace

QString ProVaultSetAsideUnsentChangesPersistor::fileName(std::int64_t vaultIndex, int number)
{
    // The first file has no number: 1 gives "UNSENT_CHANGES_SET_ASIDE.txt", 2 gives
    // "UNSENT_CHANGES_SET_ASIDE-2.txt". numbers reads the names back by the same rule.
    const QString numbered = number > 1 ? QStringLiteral("-%1").arg(number) : QString();
    return VornalisFiles::vaultFilesPrefix(vaultIndex) + kSetAsideStem + numbered + QStringLiteral(".txt");
}

QList<int> ProVaultSetAsideUnsentChangesPersistor::numbers(std::int64_t vaultIndex)
{
    // The prefixes are escaped so that the dot in "vault3." matches only a dot. Directory entries
    // carry the full name, hence kPrefix in front.
    const QRegularExpression name(QStringLiteral("^%1%2%3(?:-(\\d{1,9}))?\\.txt$")
                                      .arg(QRegularExpression::escape(VornalisFiles::kPrefix),
                                           QRegularExpression::escape(VornalisFiles::vaultFilesPrefix(vaultIndex)),
                                           kSetAsideStem));
    QList<int> found;
    for (const file_io::Entry& entry : VornalisFiles::listDirectoryContent()) {
        const QRegularExpressionMatch match = name.match(entry.name);
        if (entry.isFile() && match.hasMatch()) {
            // No captured digits means the unnumbered first file. The pattern allows nine digits
            // at most, which fit in an int.
            found.append(match.captured(1).isEmpty() ? 1 : match.captured(1).toInt());
        }
    }
    // setAside takes the last element as the highest number, so it relies on this order.
    std::sort(found.begin(), found.end());
    return found;
}

QCoro::Task<std::optional<int>> ProVaultSetAsideUnsentChangesPersistor::setAside(std::int64_t vaultIndex)
{
    // The file of unsent changes first, as its own reads and writes take it: none of them runs
    // while it moves.
    auto unsentGuard = co_await proVaultFileMutex<ProVaultUnsentChangesFile>().lock();
    auto guard = co_await setAsideMutex().lock();
    const QString from = VornalisFiles::getFile(ProVaultUnsentChangesPersistor::fileName(vaultIndex));
    if (!file_io::exists(from)) {
        co_return std::nullopt;
    }
    const QList<int> taken = numbers(vaultIndex);
    // One above the highest, not the first gap: with 1 and 3 present the next is 4. No listed file
    // is overwritten, and a higher number was set aside later.
    const int number = taken.isEmpty() ? 1 : taken.last() + 1;
    file_io::rename(from, VornalisFiles::getFile(fileName(vaultIndex, number)));
    co_return number;
}

QCoro::Task<std::optional<QString>> ProVaultSetAsideUnsentChangesPersistor::read(std::int64_t vaultIndex, int number)
{
    std::optional<QString> text = co_await readOnWorker(setAsideMutex(), fileName(vaultIndex, number));
    co_return text;
}

QCoro::Task<void> ProVaultSetAsideUnsentChangesPersistor::deleteFile(std::int64_t vaultIndex, int number)
{
    // Same lock as setAside, so that no file disappears between its listing of the numbers and its
    // rename.
    auto guard = co_await setAsideMutex().lock();
    deleteIfExists(fileName(vaultIndex, number));
}

} // namespace vornalis
