#pragma once
// The host's platform channel: screenshot protection and the operating system's session-lock
// notice. On Linux, screenshot protection does not exist (X11 and Wayland cannot keep a window out
// of screenshots): the calls succeed and protect nothing, and isScreenCaptureProtectionSupported()
// says so. The session-lock notice comes from D-Bus (SessionLockMonitor).
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace vornalis {

// What the session-lock handler needs from the application, installed at start-up.
struct SessionLockActions {
    // The current vault's index, or nothing when no vault is current.
    std::function<std::optional<int>()> currentVaultIndex;
    // The vault's "lock with the session" setting (false when absent).
    std::function<QCoro::Task<bool>(int vaultIndex)> shouldAutolockWithSession;
    std::function<QCoro::Task<void>()> lockAll;
    // Returns the navigation to the root screen; empty while no navigator exists.
    std::function<void()> popToRoot;
};

class VornalisPlatformChannel {
public:
    static constexpr bool isScreenCaptureProtectionSupported() { return false; }
    // Turns screenshot protection on ("enableScreenshotProtection"): nothing to do on Linux.
    static QCoro::Task<void> disableScreenCapture();
    // Turns it off ("disableScreenshotProtection"): nothing to do on Linux.
    static QCoro::Task<void> enableScreenCapture();

    // Installs the session-lock handler and starts listening to D-Bus (once per run).
    static void addPlatformSessionLockListener(SessionLockActions actions);
    // A call from the host: "platformSessionLock" runs the handler; any other method is ignored.
    static QCoro::Task<void> handleHostCall(QString method);
    // The handler: with a current vault whose setting asks for it, lock every vault and return to
    // the root screen. Failures are reported under the context
    // "VornalisPlatformChannel.addPlatformSessionLockListener" and swallowed.
    static QCoro::Task<void> onPlatformSessionLock(SessionLockActions actions);
};

} // namespace vornalis
