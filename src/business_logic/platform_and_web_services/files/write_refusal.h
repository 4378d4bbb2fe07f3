#pragma once
// A whole-file write that the system refused, told the way the user can act on it: a full disk
// (DiskFullException) or a folder that cannot be written to (FolderNotWritableException). Any
// other failure stays the file layer's own FileAccessError.
#include <QString>

#include <functional>

namespace vornalis::write_refusal {

// Writes `text` atomically to `path` (see file_io); a refusal is raised as above. Runs on the
// thread that calls it (the persistors' worker).
void writeTextAtomically(const QString& path, const QString& text);

// The failure to raise for a write to `path` that failed with the system error `errorNumber`
// (errno; 0 when unknown) while `neededBytes` were to be written: the error number decides when
// it says enough, else the folder is looked at (free space, write access).
[[noreturn]] void raiseRefusal(const QString& path, int errorNumber, qint64 neededBytes, const QString& reason);

// Tests: called with the short file name before each write of a vault file, a shared-vault copy
// or an offline cache; a non-zero errno makes that write fail as the system would have (ENOSPC,
// EROFS...), before anything is written. An empty function writes normally.
void setFaultForTests(std::function<int(const QString& shortName)> fault);
// The errno a test asks this write to fail with (0: none).
int faultForTests(const QString& shortName);

} // namespace vornalis::write_refusal
