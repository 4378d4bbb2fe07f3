#pragma once
// The desktop's file dialogs through QFileDialog, opened window-modal and awaited without a nested
// event loop.
#include "vornalis_core/platform_interface/desktop_services.h"

#include <QPointer>
#include <QWidget>

namespace vornalis {

class QtFileDialogs final : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* window) : m_window(window) {}
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString fileName, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace vornalis
