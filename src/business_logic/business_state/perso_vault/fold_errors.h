#pragma once
// Failures of the fold of a vault's event log: an event that a log of that kind must never hold.
// They are not part of the application's failure family: they stand for a damaged or hostile log.
#include <QString>
#include <optional>
#include <stdexcept>

namespace vornalis {

// A general failure with a message: a shared-vault event in a personal log.
class FoldStateError : public std::runtime_error {
public:
    explicit FoldStateError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// An operation a shared vault's log does not support ("Iban cannot be shared"); some carry no message.
class FoldUnimplementedError : public std::logic_error {
public:
    explicit FoldUnimplementedError(std::optional<QString> message = std::nullopt)
        : std::logic_error(message ? message->toStdString() : std::string("UnimplementedError")),
          m_message(std::move(message))
    {
    }
    const std::optional<QString>& message() const { return m_message; }

private:
    std::optional<QString> m_message;
};

} // namespace vornalis
