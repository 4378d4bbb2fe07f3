#pragma once
// An observable value: setting a value that differs from the current one calls every listener
// synchronously, in the order they were added; setting an equal value notifies nobody.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace vornalis {

class Listenable {
public:
    using ListenerId = std::uint64_t;
    virtual ~Listenable() = default;

    ListenerId addListener(std::function<void()> listener)
    {
        const ListenerId id = m_nextId++;
        m_listeners.emplace(id, std::move(listener));
        return id;
    }
    void removeListener(ListenerId id) { m_listeners.erase(id); }

    // Calls the listeners present when the notification starts, in addition order; a listener
    // removed during the notification is not called afterwards.
    void notifyListeners()
    {
        if (m_listeners.empty()) {
            return;
        }
        const ListenerId last = m_nextId;
        for (auto it = m_listeners.begin(); it != m_listeners.end() && it->first < last;) {
            const ListenerId id = it->first;
            auto listener = it->second; // a listener may remove itself while running
            listener();
            it = m_listeners.upper_bound(id);
        }
    }

private:
    std::map<ListenerId, std::function<void()>> m_listeners;
    ListenerId m_nextId = 0;
};

template <typename T>
class ValueNotifier : public Listenable {
public:
    explicit ValueNotifier(T initial = T{}) : m_value(std::move(initial)) {}

    const T& value() const { return m_value; }
    void setValue(T value)
    {
        if (value == m_value) {
            return;
        }
        m_value = std::move(value);
        notifyListeners();
    }

protected:
    // Replaces the value without notifying anybody.
    void setValueSilently(T value) { m_value = std::move(value); }

private:
    T m_value;
};

} // namespace vornalis
