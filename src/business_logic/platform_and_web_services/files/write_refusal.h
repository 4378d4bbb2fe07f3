#pragma once
// A whole-file write that the system refused, told the way the user can act on it: a full disk
// (DiskFullException), a folder that cannot be written to (FolderNotWritableException), or a data
// folder that is no longer at its path (DataFolderReplacedException), or a file that something else
// wrote or replaced while the program ran (DataFileReplacedException). Any other failure stays the
// file layer's own FileAccessError. A read refused the same way: a file that this user may not
// read (FileNotReadableException), or something else than a file in its place (NotAFileException).
#include "business_logic/services/helpers/file_io.h"

#include <QString>

#include <functional>

namespace vornalis::write_refusal {

// Writes `text` (or `bytes`) atomically to `path` (see file_io); a refusal is raised as above.
// Runs on the thread that calls it (the persistors' worker).
void writeTextAtomically(const QString& path, const QString& text);
void writeAtomically(const QString& path, const QByteArray& bytes);
// Removes the file at `path`, if any (see file_io); a data folder no longer at its path is raised
// as above.
void remove(const QString& path);

// The file's bytes or text (see file_io); a refused read is raised as above.
QByteArray readAll(const QString& path);
QString readText(const QString& path);
// Raises a refused read as above, or `failure` itself.
[[noreturn]] void raiseReadRefusal(const FileAccessError& failure);

// Whether the system error `errorNumber` (errno) says that the file or its folder may not be
// written: no permission, or a read-only file system.
bool isNotWritable(int errorNumber);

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
