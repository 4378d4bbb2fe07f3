#pragma once
// Failures of the data model that are not part of the application's failure family: they stand
// for malformed input met while reading records, like the JSON reading errors.
#include <QString>
#include <stdexcept>

namespace vornalis {

// A value is in a state the operation cannot handle ("Pattern matching error" for a vault file
// that is not two lines).
class ModelStateError : public std::runtime_error {
public:
    explicit ModelStateError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A text that does not have the expected format (a non-numeric "digits" in a one-time password link).
class ModelFormatError : public std::runtime_error {
public:
    explicit ModelFormatError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// An enumeration name that matches no value: "Value <text> not managed".
class ValueNotManagedException : public std::runtime_error {
public:
    explicit ValueNotManagedException(const QString& value)
        : std::runtime_error(QStringLiteral("Value %1 not managed").arg(value).toStdString()),
          m_message(QStringLiteral("Value %1 not managed").arg(value))
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace vornalis
