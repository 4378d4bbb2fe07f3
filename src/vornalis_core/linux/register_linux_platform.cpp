// Start-up registration of the Linux plug-in.
#include "vornalis_core/linux/files_directory.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

namespace vornalis {

void VornalisCoreLinux::registerWith()
{
    // One files directory for every flavour on Linux; computed afresh on each call so that the
    // keychain wrapper sees the directory as it is now.
    auto filesDirectory = [](const QString&) -> std::optional<QString> {
        const QString path = filesDirectoryPath();
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    VornalisCorePlatform::setInstance(
        std::make_shared<VornalisCoreLinux>(std::make_shared<LinuxNativeSide>(), std::move(filesDirectory)));
}

} // namespace vornalis
