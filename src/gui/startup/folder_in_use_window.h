#pragma once
// The only window of a launch that did not get its data folder: another running process owns the
// folder and could not be reached or did not answer, the folder cannot be locked at all, or there
// is no folder to be had (something else in its place, or none can be made). It says so and, once
// closed, the launch ends without having written any file of the folder.
#include <QWidget>

namespace vornalis {

struct DataFolderClaim;
struct FilesDirectoryChoice;

class FolderInUseWindow final : public QWidget {
    Q_OBJECT
public:
    // For a folder that another process holds.
    explicit FolderInUseWindow(const QString& folder, QWidget* parent = nullptr);
    // For the reason `claim` gives why the launch did not get the folder.
    FolderInUseWindow(const DataFolderClaim& claim, const QString& folder, QWidget* parent = nullptr);
    // For a data folder that cannot be had.
    explicit FolderInUseWindow(const FilesDirectoryChoice& unusable, QWidget* parent = nullptr);

    // What the window says, in the interface's language.
    static QString message(const QString& folder);
    static QString message(const DataFolderClaim& claim, const QString& folder);
    static QString message(const FilesDirectoryChoice& unusable);

private:
    void build(const QString& text);
};

} // namespace vornalis
