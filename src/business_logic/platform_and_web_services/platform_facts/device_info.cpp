/*
 * Assembles the device record from os-release, the kernel version, the host name and the platform
 * plug-in, and keeps it in a process-wide cache. getDeviceMetadataWithCache builds the record
 * through buildDeviceMetadata when the cache is empty. Each source has a fallback text, so a
 * missing one is reported in the background while the record is still completed.
 */
#include "business_logic/platform_and_web_services/platform_facts/device_info.h"

#include "business_logic/services/error_reporter.h"
#include "vornalis_core/platform_interface/platform_error.h"
#include "vornalis_core/vornalis_platform.h"

#include <QFile>
#include <QHash>
#include <QSysInfo>

namespace vornalis {

namespace {

const QString kContext = QStringLiteral("device_info._getWindowsDeviceMetadata");
const QString kUnknownOs = QStringLiteral("Linux version ???");
const QString kUnknownDevice = QStringLiteral("Unknown PC");

std::optional<DeviceMetadata>& metadataCache()
{
    static std::optional<DeviceMetadata> metadata;
    return metadata;
}

// KEY=value lines; values may be quoted with " or ' and use backslash escapes.
QHash<QString, QString> readOsRelease(const QString& path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return values;
    }
    // Reads at most 64 KiB, which bounds memory whatever the path points to; anything beyond is
    // ignored.
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The index is -1 without an equals sign and 0 with an empty key; both kinds of line are
        // skipped, like comments.
        if (line.startsWith(QLatin1Char('#')) || equals <= 0) {
            continue;
        }
        QString value = line.mid(equals + 1);
        // The length test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
            value.replace(QStringLiteral("\\\""), QStringLiteral("\""))
                .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        }
        // When a key is repeated, the later line wins.
        values.insert(line.left(equals), value);
    }
    return values;
}

} // namespace

std::optional<QString> DeviceInfo::osNameAndVersion(const QString& osReleasePath)
{
    const QHash<QString, QString> release = readOsRelease(osReleasePath);
    QString name = release.value(QStringLiteral("PRETTY_NAME"));
    if (name.isEmpty()) {
        // Trimming removes the joining space when a part is missing: NAME "Foo" without VERSION
        // gives "Foo", and with both missing the text becomes empty, which means no result.
        name = (release.value(QStringLiteral("NAME")) + QLatin1Char(' ') + release.value(QStringLiteral("VERSION")))
                   .trimmed();
    }
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name + QStringLiteral(" (") + QSysInfo::kernelVersion() + QLatin1Char(')');
}

QCoro::Task<DeviceMetadata> DeviceInfo::buildDeviceMetadata(QString osReleasePath)
{
    // Stays in place when the plug-in gives no type, gives an empty one or throws.
    QString deviceType = QStringLiteral("PC");
    try {
        const std::optional<QString> type = co_await VornalisPlatform::getDeviceType();
        if (type && !type->isEmpty()) {
            deviceType = *type;
        }
    } catch (...) {
        // A handler cannot contain co_await, so the report runs in the background and the build
        // goes on.
        reportExceptionInBackground(std::current_exception(), kContext);
    }
    const InstallType installType = VornalisPlatform::isStoreApp() ? InstallType::store : InstallType::msi;

    std::optional<QString> os = osNameAndVersion(osReleasePath);
    // Also tried when the first file opened but held no usable name.
    if (!os) {
        os = osNameAndVersion(QStringLiteral("/usr/lib/os-release"));
    }
    QString hostName = QSysInfo::machineHostName();
    // One report covers both gaps, even when the system name and the host name are missing
    // together.
    if (!os || hostName.isEmpty()) {
        reportExceptionInBackground(
            std::make_exception_ptr(PlatformError(QStringLiteral("Device information cannot be read"))), kContext);
    }
    co_return DeviceMetadata{osFamily(), os.value_or(kUnknownOs), deviceType,
                             hostName.isEmpty() ? kUnknownDevice : hostName, installType};
}

QCoro::Task<DeviceMetadata> DeviceInfo::getDeviceMetadataWithCache()
{
    if (!metadataCache()) {
        // Two overlapping first calls each compute the record; the last one kept is as good.
        metadataCache() = co_await buildDeviceMetadata(QStringLiteral("/etc/os-release"));
    }
    // Copied right after the cache is known to be filled, with no suspension between, so the
    // caller's record is independent of a later clearCache.
    DeviceMetadata metadata = *metadataCache();
    co_return metadata;
}

void DeviceInfo::clearCache() { metadataCache().reset(); }

} // namespace vornalis
