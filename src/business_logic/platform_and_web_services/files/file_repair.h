#pragma once
// What reading a damaged file that repairs itself did, for the start-up code to tell the user.
#include <QString>
#include <QStringList>
#include <optional>

namespace vornalis {

struct FileRepair {
    // The damaged bytes as they were found, kept beside the file ("<file>.damaged-<time>");
    // absent when they could not be kept (the day log says why).
    std::optional<QString> damagedCopyPath;
    // Top-level keys found in the damaged part, whose values could not be read (settings only).
    QStringList lostKeys;
    // Part of the text could not be read at all (cut short, or damaged up to its end): keys stored
    // there are lost without a name.
    bool partUnread = false;

    bool operator==(const FileRepair&) const = default;
};

} // namespace vornalis
