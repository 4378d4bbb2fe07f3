/*
 * Stores the small files of a device: organisation vault key pairs, a configuration text and the
 * device identifier. Reads and writes of their contents take a lock held to the end of the
 * coroutine, then reach the file through VornalisFiles and write_refusal. A missing file is a
 * normal answer: no value for a key pair or the configuration, a newly created identifier for the
 * device. DeviceUUID keeps that identifier in memory, so init must have finished before value is
 * of use.
 */
#include "business_logic/platform_and_web_services/files/local_data_protection.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/files/write_refusal.h"
#include "business_logic/services/helpers/async_mutex.h"
#include "business_logic/services/helpers/file_io.h"

#include <QDateTime>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

// One lock per kind of key pair file.
template <typename Kind>
AsyncMutex& keyPairMutex()
{
    static AsyncMutex mutex;
    return mutex;
}

AsyncMutex& gpoMutex()
{
    static AsyncMutex mutex;
    return mutex;
}

AsyncMutex& uuidMutex()
{
    static AsyncMutex mutex;
    return mutex;
}

// Copy shared by the whole process; empty until init has filled it, and value returns it as it
// stands.
QString g_deviceUuid;

// The name and the pair are taken by value so that they live in the coroutine while it waits for
// the lock. The mutex stays a reference, which holds because callers pass a static one.
QCoro::Task<void> setKeyPair(AsyncMutex& mutex, QString shortName, Base64KeyPair keyPair)
{
    auto guard = co_await mutex.lock();
    // The private half never reaches the disk in clear.
    const QString sealed = LocalDataProtection::protect(json::dumpString(keyPair.toJson()));
    write_refusal::writeTextAtomically(VornalisFiles::getFile(shortName), sealed);
}

QCoro::Task<std::optional<Base64KeyPair>> getKeyPair(AsyncMutex& mutex, QString shortName)
{
    auto guard = co_await mutex.lock();
    const QString path = VornalisFiles::getFile(shortName);
    if (!file_io::exists(path)) {
        co_return std::nullopt;
    }
    const QString stored = write_refusal::readText(path);
    // Files of earlier versions hold the clear JSON object; they are still read.
    const QString jsonText = LocalDataProtection::isProtected(stored) ? LocalDataProtection::unprotect(stored) : stored;
    co_return std::optional<Base64KeyPair>(Base64KeyPair::fromJson(json::parse(jsonText)));
}

} // namespace

template <typename Kind>
QString ProDeviceKeyPairPersistor<Kind>::fileName(std::int64_t vaultIndex)
{
    // For vault 3 this is "vault3." followed by the suffix of the kind; getFile later puts "v6-"
    // in front.
    return VornalisFiles::vaultFilesPrefix(vaultIndex) + QLatin1String(Kind::kSuffix);
}

template <typename Kind>
QCoro::Task<void> ProDeviceKeyPairPersistor<Kind>::set(std::int64_t vaultIndex, Base64KeyPair keyPair)
{
    co_await setKeyPair(keyPairMutex<Kind>(), fileName(vaultIndex), keyPair);
}

template <typename Kind>
QCoro::Task<std::optional<Base64KeyPair>> ProDeviceKeyPairPersistor<Kind>::get(std::int64_t vaultIndex)
{
    std::optional<Base64KeyPair> pair = co_await getKeyPair(keyPairMutex<Kind>(), fileName(vaultIndex));
    co_return pair;
}

// The member definitions are in this source file, so a further kind of key pair needs its own line
// here to link.
template class ProDeviceKeyPairPersistor<ProDeviceAuthenticationKeyPairFile>;
template class ProDeviceKeyPairPersistor<ProDevicePasswordBackupKeyPairFile>;

QCoro::Task<std::optional<QString>> GpoConfigurationPersistor::get()
{
    auto guard = co_await gpoMutex().lock();
    const QString path = VornalisFiles::getFile(kFileName);
    if (!file_io::exists(path)) {
        co_return std::nullopt;
    }
    co_return std::optional<QString>(write_refusal::readText(path));
}

QCoro::Task<QString> DeviceUUIDPersistor::get()
{
    auto guard = co_await uuidMutex().lock();
    const QString path = VornalisFiles::getFile(kFileName);
    // The check and the creation share one lock: of two first callers in this process, the second
    // finds the file and returns the same identifier.
    if (file_io::exists(path)) {
        co_return write_refusal::readText(path);
    }
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    write_refusal::writeTextAtomically(path, uuid);
    co_return uuid;
}

DateTime DeviceUUIDPersistor::getUUIDCreationDate()
{
    // get writes the file only when it is missing, so the modification time stands for the
    // creation date. Whatever else rewrites the file moves that date.
    const std::optional<QDateTime> modified = file_io::lastModified(VornalisFiles::getFile(kFileName));
    if (!modified) {
        return DateTime::now();
    }
    return DateTime::fromMillisecondsSinceEpoch(modified->toMSecsSinceEpoch(), false);
}

QCoro::Task<void> DeviceUUID::init()
{
    if (g_deviceUuid.isEmpty()) {
        g_deviceUuid = co_await DeviceUUIDPersistor::get();
    }
}

QString DeviceUUID::value() { return g_deviceUuid; }

} // namespace vornalis
