/*
 * Builds the missing-service message from the interface name and holds the registry as a
 * function-local static, constructed on the first call of instance().
 */
#include "business_logic/services/service_locator.h"

namespace vornalis {

MissingServiceException::MissingServiceException(std::string_view serviceName)
    : ProgrammingError(QStringLiteral("No %1 is installed in the service locator")
                           .arg(QString::fromUtf8(serviceName.data(), qsizetype(serviceName.size()))))
{
}

ServiceLocator& ServiceLocator::instance()
{
    static ServiceLocator locator;
    return locator;
}

} // namespace vornalis
