#pragma once
#include <QString>

namespace vornalis {

// The application files directory as the environment names it: $VORNALIS_DATA_DIR when set, else
// $XDG_DATA_HOME/Vornalis, else ~/.local/share/Vornalis. A directory that does not exist yet is
// created owner-only (0700).
struct FilesDirectoryChoice {
    QString path; // the directory's path, usable or not
    bool usable = false; // a directory is there
    bool inTheWay = false; // something other than a directory is at the path
    int errorNumber = 0; // the system's error (errno) that kept it from being created, 0 if none
    QString systemReason; // the system's own words for that error
};
FilesDirectoryChoice chooseFilesDirectory();

// The path of the directory chosen above; the empty text when no usable directory can be had.
QString filesDirectoryPath();

} // namespace vornalis
