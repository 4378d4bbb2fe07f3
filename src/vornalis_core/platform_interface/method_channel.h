#pragma once
// A named method channel to the plug-in's native side: a method name and an argument value in, a
// reply value out. Argument and reply values are QVariant: maps (QVariantMap, text keys), lists,
// texts, integers, booleans, bytes (QByteArray) and null (an invalid QVariant). A failure of the
// native side is raised to the caller.
#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>

namespace vornalis {

class MethodChannel {
public:
    // A call from the native side to the program: method name and argument; no reply.
    using NativeCallHandler = std::function<void(const QString& method, const QVariant& argument)>;

    virtual ~MethodChannel() = default;

    virtual QString name() const = 0;
    virtual QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) = 0;

    void setNativeCallHandler(NativeCallHandler handler) { m_handler = std::move(handler); }
    // Delivers a call from the native side to the installed handler (ignored without one).
    void deliverNativeCall(const QString& method, const QVariant& argument) const
    {
        if (m_handler) {
            m_handler(method, argument);
        }
    }

private:
    NativeCallHandler m_handler;
};

} // namespace vornalis
