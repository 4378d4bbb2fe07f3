#pragma once
// A time source moved by hand. advance() lets awake time pass: both clocks move and the
// countdowns that fall due fire in order, each with the clocks at its due time. sleep() models a
// suspended machine: the wall clock moves, the countdowns do not (as with the system's timers).
//
//     auto time = vornalis::test::ManualTimeSource::install(); // puts the system source back on destruction
#include "business_logic/services/helpers/time_source.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vornalis::test {

class ManualTimeSource final : public TimeSource, public std::enable_shared_from_this<ManualTimeSource> {
public:
    // Installs a manual source starting at `start` and returns it; the returned handle puts the
    // system source back when the last copy goes away.
    static std::shared_ptr<ManualTimeSource> install(WallTime start = WallTime(std::chrono::hours(24 * 365 * 50)))
    {
        auto source = std::shared_ptr<ManualTimeSource>(new ManualTimeSource(start), [](ManualTimeSource* s) {
            installTimeSource(nullptr);
            delete s;
        });
        installTimeSource(std::shared_ptr<TimeSource>(source.get(), [](TimeSource*) {}));
        return source;
    }

    WallTime now() const override { return m_wall; }

    std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        const std::uint64_t id = m_nextId++;
        m_pending.emplace(Key{m_awake + delay, id}, std::move(callback));
        return std::make_unique<Call>(weak_from_this(), Key{m_awake + delay, id});
    }

    // Awake time passes: due countdowns fire in due order (a countdown armed by a firing one fires
    // too when it falls within the step).
    void advance(std::chrono::milliseconds step)
    {
        const auto end = m_awake + step;
        while (!m_pending.empty() && m_pending.begin()->first.due <= end) {
            auto first = m_pending.begin();
            m_wall += first->first.due - m_awake;
            m_awake = first->first.due;
            auto callback = std::move(first->second);
            m_pending.erase(first);
            callback();
        }
        m_wall += end - m_awake;
        m_awake = end;
    }

    // The machine sleeps: only the wall clock moves.
    void sleep(std::chrono::milliseconds duration) { m_wall += duration; }

    std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Key {
        std::chrono::milliseconds due;
        std::uint64_t id;
        bool operator<(const Key& other) const { return due != other.due ? due < other.due : id < other.id; }
    };
    class Call final : public ScheduledCall {
    public:
        Call(std::weak_ptr<ManualTimeSource> source, Key key) : m_source(std::move(source)), m_key(key) {}
        ~Call() override
        {
            if (auto source = m_source.lock()) {
                source->m_pending.erase(m_key);
            }
        }

    private:
        std::weak_ptr<ManualTimeSource> m_source;
        Key m_key;
    };

    explicit ManualTimeSource(WallTime start) : m_wall(start) {}

    WallTime m_wall;
    std::chrono::milliseconds m_awake{0};
    std::uint64_t m_nextId = 0;
    std::map<Key, std::function<void()>> m_pending;
};

} // namespace vornalis::test
