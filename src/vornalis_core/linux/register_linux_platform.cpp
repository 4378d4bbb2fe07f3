// Start-up registration of the Linux plug-in.
#include "business_logic/services/helpers/file_io.h"
#include "vornalis_core/linux/files_directory.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

namespace vornalis {

void VornalisCoreLinux::registerWith()
{
    // One files directory for every flavour on Linux: the folder this process holds, whose files
    // are reached through it; before one is held, computed afresh on each call.
    auto filesDirectory = [](const QString&) -> std::optional<QString> {
        if (std::optional<QString> held = file_io::heldFolder()) {
            return held;
        }
        const QString path = filesDirectoryPath();
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    VornalisCorePlatform::setInstance(
        std::make_shared<VornalisCoreLinux>(std::make_shared<LinuxNativeSide>(), std::move(filesDirectory)));
}

} // namespace vornalis
