#pragma once
// Whole-file reads and writes. Writes are atomic: the bytes go to a temporary file in the same
// folder, are flushed to disk and then renamed over the target, and the folder is synced, so a
// crash or a power cut at any point leaves either the old file or the new one, never a truncated
// mix, and a write that completed stays. Files are owner-only (0600).
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class QFile;

namespace vornalis {

// A file could not be written or read. The message names the file and the system's reason,
// never the content.
class FileAccessError : public std::runtime_error {
public:
    explicit FileAccessError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

namespace file_io {

void writeAtomically(const QString& path, const QByteArray& bytes);
QByteArray readAll(const QString& path);

// A file opened once and read in two steps: its first bytes, then the whole of it. Both come from
// the same open file, so a file replaced meanwhile by an atomic write is read as it was when opened.
// One thread at a time may use it.
class OpenedFile {
public:
    explicit OpenedFile(const QString& path); // throws FileAccessError
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // Up to `count` bytes from the file's start (fewer if the file is shorter).
    QByteArray head(qsizetype count);
    // The whole file from its start, in one buffer of the file's size.
    QByteArray readAll();

private:
    QString m_path;
    std::unique_ptr<QFile> m_file;
};

// Text forms: UTF-8.
void writeTextAtomically(const QString& path, const QString& text);
QString readText(const QString& path);

// Called after the temporary file is complete and flushed and before it replaces the target.
// Tests use it to simulate a crash at the worst moment (by throwing). Empty in production.
void setBeforeReplaceHookForTests(std::function<void(const QString& path)> hook);

} // namespace file_io
} // namespace vornalis
