#pragma once
// Shown instead of the first screen when the application could not start: what failed, its stack
// trace (selectable, to send to support) and the advice not to uninstall, since the vaults live on
// this device.
#include <QWidget>

#include <exception>

namespace vornalis {

class StartErrorView final : public QWidget {
    Q_OBJECT
public:
    explicit StartErrorView(std::exception_ptr error, QWidget* parent = nullptr);

    // The failure's text and its stack trace, as shown.
    static QString errorText(const std::exception_ptr& error);
    static QString stackTraceText(const std::exception_ptr& error);
};

} // namespace vornalis
