/*
 * Keeps one replaceable process-wide time source and implements the default one, whose countdowns
 * are single-shot Qt timers. callAfter returns a handle that owns its timer, so the caller has to
 * keep the handle for as long as the call is wanted. The timer fires through the event loop of the
 * thread that called callAfter.
 */
#include "business_logic/services/helpers/time_source.h"

#include <QPointer>
#include <QTimer>

namespace vornalis {

namespace {

class QtScheduledCall final : public ScheduledCall {
public:
    QtScheduledCall(std::chrono::milliseconds delay, std::function<void()> callback) : m_timer(new QTimer())
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        // With the timer as context object too, the callback's connection ends with the timer.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
        m_timer->start(delay);
    }
    ~QtScheduledCall() override
    {
        // The callback may be what cancels its own countdown: the timer is deleted once its
        // signal has returned.
        if (m_timer) {
            m_timer->stop();
            m_timer->disconnect();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

std::shared_ptr<TimeSource>& slot()
{
    static std::shared_ptr<TimeSource> source = std::make_shared<SystemTimeSource>();
    return source;
}

} // namespace

std::unique_ptr<ScheduledCall> SystemTimeSource::callAfter(std::chrono::milliseconds delay,
                                                           std::function<void()> callback)
{
    return std::make_unique<QtScheduledCall>(delay, std::move(callback));
}

TimeSource& timeSource() { return *slot(); }

void installTimeSource(std::shared_ptr<TimeSource> source)
{
    // A reference taken earlier from timeSource() stays valid only while something still shares
    // the replaced source.
    slot() = source ? std::move(source) : std::make_shared<SystemTimeSource>();
}

} // namespace vornalis
