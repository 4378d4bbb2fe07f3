#pragma once
// Root of every failure the application defines for itself. The branch (user or programming)
// decides how a failure is treated everywhere: user failures are explained to the user and never
// sent to the error-reporting service; programming errors are logged with their stack and sent.
#include "business_logic/services/helpers/stack_trace.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

namespace vornalis {

class VornalisException : public std::exception {
public:
    enum class Branch { User, Programming };

    ~VornalisException() override = default;

    // The exact class name, such as "OutdatedDataException".
    virtual QString className() const = 0;
    virtual Branch branch() const = 0;
    // The text form written to the local log and sent with a report; the bare class name unless
    // the class defines its own.
    virtual QString toString() const { return className(); }
    // The text form for the local log and reports: the same, except that a server reply carried
    // whole (which may hold anything) is cut to an excerpt.
    virtual QString toLogString() const { return toString(); }

    const std::optional<QString>& message() const { return m_message; }
    const StackTrace& stackTrace() const { return m_stackTrace; }
    bool isUserException() const { return branch() == Branch::User; }
    bool isProgrammingError() const { return branch() == Branch::Programming; }

    const char* what() const noexcept override;

protected:
    explicit VornalisException(std::optional<QString> message = std::nullopt,
                               std::optional<StackTrace> stackTrace = std::nullopt)
        : m_message(std::move(message)), m_stackTrace(stackTrace ? *stackTrace : StackTrace::capture(2))
    {
    }

private:
    std::optional<QString> m_message;
    StackTrace m_stackTrace;
    mutable QByteArray m_what;
};

class UserException : public VornalisException {
public:
    Branch branch() const final { return Branch::User; }

protected:
    using VornalisException::VornalisException;
};

class ProgrammingError : public VornalisException {
public:
    Branch branch() const final { return Branch::Programming; }

protected:
    using VornalisException::VornalisException;
};

} // namespace vornalis

// Declares a concrete failure class without fields of its own whose text form is its name.
#define VORNALIS_SIMPLE_EXCEPTION(Name, Base)                                                                          \
    class Name final : public Base {                                                                                   \
    public:                                                                                                            \
        explicit Name(std::optional<QString> message = std::nullopt,                                                   \
                      std::optional<::vornalis::StackTrace> stackTrace = std::nullopt)                                 \
            : Base(std::move(message), std::move(stackTrace))                                                          \
        {                                                                                                              \
        }                                                                                                              \
        QString className() const override { return QStringLiteral(#Name); }                                           \
    }
