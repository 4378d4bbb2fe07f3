/*
 * Keeps the process's clipboard in one shared pointer that starts out null and is replaced by each
 * install, so callers must check for nullptr before use.
 */
#include "vornalis_core/platform_interface/sensitive_clipboard.h"

#include "vornalis_core/platform_interface/platform_error.h"

namespace vornalis {

namespace {
std::shared_ptr<SensitiveClipboard>& installedClipboard()
{
    static std::shared_ptr<SensitiveClipboard> clipboard;
    return clipboard;
}
} // namespace

void SensitiveClipboard::copyPlainText(const QString&)
{
    throw PlatformError(QStringLiteral("This clipboard cannot hold ordinary copies"));
}

// The raw pointer owns nothing: a later install() may destroy its object.
SensitiveClipboard* SensitiveClipboard::installed() { return installedClipboard().get(); }

void SensitiveClipboard::install(std::shared_ptr<SensitiveClipboard> clipboard)
{
    installedClipboard() = std::move(clipboard);
}

} // namespace vornalis
