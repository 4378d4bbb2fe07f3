#pragma once
// A value that an immutable object computes the first time it is asked for and then keeps (the
// normalised forms a search compares). It is not part of the object's value: copies start empty
// and it never takes part in equality. Filled on the interface thread only.
//
// KeptWithSource also keeps the input it was computed from, so that copies may keep it: a copy
// whose input was changed afterwards computes its own value on the next read. A vault update
// copies every view model of a list, nearly all with unchanged names.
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

template <typename T, typename Source>
class KeptWithSource {
public:
    bool operator==(const KeptWithSource&) const { return true; }

    template <typename Make>
    const T& get(const Source& source, Make&& make) const
    {
        if (!m_value || !(m_source == source)) {
            m_value.emplace(std::forward<Make>(make)());
            m_source = source;
        }
        return *m_value;
    }

private:
    mutable std::optional<T> m_value;
    mutable Source m_source{};
};

} // namespace vornalis
