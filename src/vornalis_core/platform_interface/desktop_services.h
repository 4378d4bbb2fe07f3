#pragma once
// The desktop facilities that need the GUI library: opening an address in the user's browser and
// bringing the application's window to the front. The platform layer reaches them through these
// small interfaces, which the application installs at start (tests install fakes).
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace vornalis {

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Hands the address to the desktop; false when nothing could open it.
    virtual bool openUrl(const QUrl& url) = 0;

    // The installed launcher, or nullptr before start-up installed one.
    static UrlLauncher* installed();
    static void install(std::shared_ptr<UrlLauncher> launcher);
};

class AppWindow {
public:
    virtual ~AppWindow() = default;
    // Shows the window, also when it is minimised or hidden in the tray.
    virtual void show() = 0;
    // Raises the window and gives it the keyboard focus.
    virtual void focus() = 0;

    // The installed window, or nullptr while there is none.
    static AppWindow* installed();
    static void install(std::shared_ptr<AppWindow> window);
};

// The desktop's file dialogs. Each keeps the application window locked while it is open.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The path chosen to save `fileName` under, offering only `extensions`; nothing when the user
    // cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString fileName, QStringList extensions) = 0;
    // The one file chosen to open among `extensions`; nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) = 0;

    // The installed dialogs, or nullptr before start-up installed them.
    static FileDialogs* installed();
    static void install(std::shared_ptr<FileDialogs> dialogs);
};

} // namespace vornalis
