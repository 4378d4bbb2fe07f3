#include "business_logic/services/service_locator.h"

namespace vornalis {

ServiceLocator& ServiceLocator::instance()
{
    static ServiceLocator locator;
    return locator;
}

} // namespace vornalis
