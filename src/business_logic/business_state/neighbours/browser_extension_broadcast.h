#pragma once
// The one call the personal vault engine makes to the browser-extension link: tell every connected
// extension to read the vaults again. The engine never waits for it. The application installs its
// socket server; NoBrowserExtensionBroadcast sends nothing (it only counts), for runs without one.
#include <memory>

namespace vornalis {

class BrowserExtensionBroadcast {
public:
    virtual ~BrowserExtensionBroadcast() = default;
    virtual void refreshAllVaultsInBrowserExtensions() = 0;
};

class NoBrowserExtensionBroadcast : public BrowserExtensionBroadcast {
public:
    void refreshAllVaultsInBrowserExtensions() override { ++m_count; }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

BrowserExtensionBroadcast& browserExtensionBroadcast();
void installBrowserExtensionBroadcast(std::shared_ptr<BrowserExtensionBroadcast> broadcast);

} // namespace vornalis
