#include "business_logic/services/service_locator.h"

#include <stdexcept>

namespace vornalis {

ServiceLocator& ServiceLocator::instance()
{
    static ServiceLocator locator;
    return locator;
}

VornalisApi& ServiceLocator::requireVornalisApi() const
{
    if (!m_vornalisApi) {
        throw std::logic_error("No personal server client is registered");
    }
    return *m_vornalisApi;
}

} // namespace vornalis
