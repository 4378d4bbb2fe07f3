#pragma once
// Shown instead of the first screen when the application could not start: what failed, its stack
// trace (selectable, to send to support) and what to do: for a file or the data folder that could
// not be used, that file or folder and how to make it usable, and in every case the advice not to
// uninstall, since the vaults live on this device, and to write to support.
#include <QWidget>

#include <exception>

namespace vornalis {

class StartErrorView final : public QWidget {
    Q_OBJECT
public:
    explicit StartErrorView(std::exception_ptr error, QWidget* parent = nullptr);

    // What the page says above the details, in the interface's language.
    static QString summary(const std::exception_ptr& error);
    // The failure's text and its stack trace, as shown.
    static QString errorText(const std::exception_ptr& error);
    static QString stackTraceText(const std::exception_ptr& error);
};

} // namespace vornalis
