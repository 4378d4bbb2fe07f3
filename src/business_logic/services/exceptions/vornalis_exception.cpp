/*
 * Caches the UTF-8 text so what()'s pointer outlives the call; a throw inside yields a fixed
 * literal.
 */
#include "business_logic/services/exceptions/vornalis_exception.h"

namespace vornalis {

const char* VornalisException::what() const noexcept
{
    try {
        if (m_what.isEmpty()) {
            m_what = toString().toUtf8();
        }
        return m_what.constData();
    } catch (...) {
        return "VornalisException";
    }
}

} // namespace vornalis
