/*
 * Turns the firmware's chassis number into one of three device names. readDeviceType() reads and
 * parses the file, then deviceTypeOfChassis() looks the number up; a file that cannot be opened,
 * text that is not a number and a number outside the table all give no value.
 */
#include "vornalis_core/linux/device_type.h"

#include <QFile>

namespace vornalis {

std::optional<QString> deviceTypeOfChassis(int chassisType)
{
    switch (chassisType) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 13:
    case 15:
    case 16:
    case 17:
    case 23:
    case 24:
    case 35:
    case 36:
        return QStringLiteral("PC"); // desktops, towers, all-in-ones, mini PCs, servers
    case 8:
    case 9:
    case 10:
    case 14:
    case 31:
    case 32:
        return QStringLiteral("Laptop"); // portables, notebooks, sub-notebooks, convertibles, detachables
    case 11:
    case 30:
        return QStringLiteral("Tablet");
    default:
        return std::nullopt;
    }
}

std::optional<QString> readDeviceType(const QString& chassisTypeFile)
{
    QFile file(chassisTypeFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool ok = false;
    // Reads 16 bytes at most and trims the line end: "10\n" becomes 10, a laptop.
    const int chassis = file.read(16).trimmed().toInt(&ok);
    return ok ? deviceTypeOfChassis(chassis) : std::nullopt;
}

} // namespace vornalis
