/*
 * Names the platform from the kernel type Qt reports; getCurrent tests only for "winnt", so every
 * other kernel yields "linux".
 */
#include "business_logic/platform_and_web_services/platform_facts/platform_name.h"

#include <QSysInfo>

namespace vornalis {

bool RealPlatform::isLinux() const { return QSysInfo::kernelType() == u"linux"; }

bool RealPlatform::isWindows() const { return QSysInfo::kernelType() == u"winnt"; }

QString PlatformName::getCurrent()
{
    static const RealPlatform platformAbstracter;
    return platformAbstracter.isWindows() ? QStringLiteral("windows") : QStringLiteral("linux");
}

} // namespace vornalis
