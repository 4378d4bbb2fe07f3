#pragma once
// A value that an immutable object computes the first time it is asked for and then keeps (the
// normalised forms a search compares). It is not part of the object's value: copies start empty
// and it never takes part in equality. Filled on the interface thread only.
#include <optional>
#include <utility>

namespace vornalis {

template <typename T>
class KeptOnFirstUse {
public:
    KeptOnFirstUse() = default;
    KeptOnFirstUse(const KeptOnFirstUse&) {}
    KeptOnFirstUse& operator=(const KeptOnFirstUse&)
    {
        m_value.reset();
        return *this;
    }
    bool operator==(const KeptOnFirstUse&) const { return true; }

    template <typename Make>
    const T& get(Make&& make) const
    {
        if (!m_value) {
            m_value.emplace(std::forward<Make>(make)());
        }
        return *m_value;
    }

private:
    mutable std::optional<T> m_value;
};

} // namespace vornalis
