#pragma once
// A failure the platform layer raises with a text of its own: the native side's "error" text, or a
// fixed message such as "Files dir not found". what() is the text itself.
#include <QString>
#include <exception>
#include <stdexcept>

namespace vornalis {

class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The text form of any failure for logs and results: a VornalisException's toLogString(), otherwise
// what().
QString failureText(const std::exception_ptr& failure);

} // namespace vornalis
