#pragma once
#include <QString>
#include <array>
#include <cstddef>

namespace vornalis {

// A stack captured where a failure is raised. Capturing stores return addresses only (cheap);
// symbol names are looked up when the trace is turned into text, which happens only when a
// failure is logged or reported.
class StackTrace {
public:
    static StackTrace capture(int skipFrames = 1);
    static StackTrace empty() { return StackTrace(); }

    bool isEmpty() const { return m_size == 0; }
    QString toString() const;

private:
    static constexpr std::size_t kMaxFrames = 48;
    std::array<void*, kMaxFrames> m_frames{};
    std::size_t m_size = 0;
};

} // namespace vornalis
