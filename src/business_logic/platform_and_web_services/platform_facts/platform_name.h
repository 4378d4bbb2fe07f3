#pragma once
// On which operating system the program runs, as the update check and the error reporter name it.
#include <QString>

namespace vornalis {

class IPlatform {
public:
    virtual ~IPlatform() = default;
    virtual bool isLinux() const = 0;
    virtual bool isWindows() const = 0;
};

// Answers from the running system.
class RealPlatform final : public IPlatform {
public:
    bool isLinux() const override;
    bool isWindows() const override;
};

class PlatformName {
public:
    // "linux" on Linux (the key of this platform in the servers' per-platform version lists),
    // "windows" on Windows.
    static QString getCurrent();
};

} // namespace vornalis
