#pragma once
// What reading a damaged file that repairs itself did, for the start-up code to tell the user.
#include <QString>
#include <optional>

namespace vornalis {

struct FileRepair {
    // The damaged bytes as they were found, kept beside the file ("<file>.damaged-<time>");
    // absent when they could not be kept (the day log says why).
    std::optional<QString> damagedCopyPath;

    bool operator==(const FileRepair&) const = default;
};

} // namespace vornalis
