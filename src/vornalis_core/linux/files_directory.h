#pragma once
#include <QString>

namespace vornalis {

// The application files directory: $VORNALIS_DATA_DIR when set, else $XDG_DATA_HOME/Vornalis,
// else ~/.local/share/Vornalis. A directory that does not exist yet is created owner-only
// (0700). Gives the empty text when no usable directory can be had.
QString filesDirectoryPath();

} // namespace vornalis
