/*
 * Records the return addresses of the current call stack in a fixed array and later turns them
 * into numbered lines of text.
 */
#include "business_logic/services/helpers/stack_trace.h"

#include <cstdlib>
#include <execinfo.h>

namespace vornalis {

StackTrace StackTrace::capture(int skipFrames)
{
    StackTrace trace;
    // The 8 spare slots make up for skipped frames, so a deep stack can still fill the trace.
    void* frames[kMaxFrames + 8];
    const int got = ::backtrace(frames, int(kMaxFrames + 8));
    const int skip = skipFrames + 1; // this function itself
    for (int i = skip; i < got && trace.m_size < kMaxFrames; ++i) {
        trace.m_frames[trace.m_size++] = frames[i];
    }
    return trace;
}

QString StackTrace::toString() const
{
    if (m_size == 0) {
        return {};
    }
    char** symbols = ::backtrace_symbols(m_frames.data(), int(m_size));
    QString out;
    for (std::size_t i = 0; i < m_size; ++i) {
        out += QStringLiteral("#%1 ").arg(i);
        out += symbols ? QString::fromLocal8Bit(symbols[i]) : QStringLiteral("%1").arg(quintptr(m_frames[i]), 0, 16);
        out += QLatin1Char('\n');
    }
    // The symbols come in one allocated block, so a single call frees the strings too. When the
    // lookup gave null, the loop wrote hexadecimal addresses instead.
    std::free(symbols);
    return out;
}

} // namespace vornalis
