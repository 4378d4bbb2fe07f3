#pragma once
// The only window of a launch that found its data folder owned by another running process and
// could not hand over to it: it says so and, once closed, the launch ends without having read or
// written any file of the folder.
#include <QWidget>

namespace vornalis {

class FolderInUseWindow final : public QWidget {
    Q_OBJECT
public:
    explicit FolderInUseWindow(const QString& folder, QWidget* parent = nullptr);

    // What the window says, in the interface's language.
    static QString message(const QString& folder);
};

} // namespace vornalis
