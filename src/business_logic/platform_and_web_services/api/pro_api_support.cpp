/*
 * Forwards the organisation client's needs to the platform classes that serve them: key pairs to
 * the persistor, the system family to the cached device facts, failures to the registered
 * reporter. It keeps no state of its own.
 */
#include "business_logic/platform_and_web_services/api/pro_api_support.h"

#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/platform_facts/device_info.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"

namespace vornalis::api {

VornalisProApi::DeviceKeyPairReader defaultDeviceKeyPairReader()
{
    // Must stay without captures: a coroutine lambda reads captures through its closure, which may
    // be gone when it resumes.
    return [](std::int64_t vaultIndex) -> QCoro::Task<std::optional<Base64KeyPair>> {
        co_return co_await ProDeviceAuthenticationKeyPairPersistor::get(vaultIndex);
    };
}

QCoro::Task<QString> currentOsFamily()
{
    const DeviceMetadata metadata = co_await DeviceInfo::getDeviceMetadataWithCache();
    co_return metadata.osFamily;
}

QCoro::Task<void> reportFailure(std::exception_ptr failure, QString context)
{
    if (ErrorReporter* reporter = ServiceLocator::instance().errorReporter()) {
        co_await reporter->reportException(failure, std::nullopt, context, ReportLevel::error);
    }
}

} // namespace vornalis::api
