#pragma once
// What the window needs of the desktop session it runs in: whether the desktop shows a tray for
// its icon, and ending the event loop once "Quit" has written and locked everything. The start-up
// installs the session of the running desktop; tests install a recorder through the same calls.
#include <memory>

namespace vornalis {

class DesktopSession {
public:
    virtual ~DesktopSession() = default;
    // Whether the desktop offers a tray (a StatusNotifier host or an X11 tray).
    virtual bool hasSystemTray() const = 0;
    // Ends the event loop, so that the program ends.
    virtual void endEventLoop() = 0;
};

// The running desktop, through Qt.
class QtDesktopSession final : public DesktopSession {
public:
    bool hasSystemTray() const override;
    void endEventLoop() override;
};

// The installed session; MissingServiceException before one was installed.
DesktopSession& desktopSession();
void installDesktopSession(std::shared_ptr<DesktopSession> session);
// Installs the running desktop's session unless one is installed already (a test's recorder).
void installRunningDesktopSessionUnlessInstalled();

} // namespace vornalis
