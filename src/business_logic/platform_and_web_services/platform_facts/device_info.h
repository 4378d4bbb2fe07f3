#pragma once
// The description of this device sent to servers, built once per run from the running system:
// the OS name and version from os-release and the kernel, the host name, the device type from the
// plug-in, and the install type. Never fails: each failure is reported and replaced by fixed texts.
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>
#include <QString>

namespace vornalis {

class DeviceInfo {
public:
    static QString osFamily() { return QStringLiteral("linux"); }

    // Computed on the first call, then the same record for the rest of the run.
    static QCoro::Task<DeviceMetadata> getDeviceMetadataWithCache();
    // Builds the record afresh from the given os-release file (tests; the cache is not touched).
    static QCoro::Task<DeviceMetadata> buildDeviceMetadata(QString osReleasePath);
    static void clearCache();

    // "PRETTY_NAME (kernel)" from an os-release file; nothing when it cannot be read.
    static std::optional<QString> osNameAndVersion(const QString& osReleasePath);
};

} // namespace vornalis
