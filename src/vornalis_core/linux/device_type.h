#pragma once
// The kind of computer this is, from the firmware's chassis type ("PC", "Laptop", "Tablet"), or
// nothing when the system does not say.
#include <QString>
#include <optional>

namespace vornalis {

// `chassisTypeFile` is the DMI chassis type file (tests pass their own).
std::optional<QString>
readDeviceType(const QString& chassisTypeFile = QStringLiteral("/sys/class/dmi/id/chassis_type"));
// The device type of an SMBIOS chassis type number.
std::optional<QString> deviceTypeOfChassis(int chassisType);

} // namespace vornalis
