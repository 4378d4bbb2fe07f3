#pragma once
// The process's one registry of services. Each service has one install/get pair, keyed by its
// interface type: the application installs the real ones at start-up and tests install fakes
// through the same calls. Asking for a service nobody installed is a programming error
// (MissingServiceException) that names the interface, never a silent default.
//
// The three single instances of the application have named pairs of their own: the error
// reporter, the personal-server client and the browser-extension socket server. The interfaces to
// other subsystems have their own free-function pairs beside each interface (for example
// `appStateServices()` / `installAppStateServices()`), written over install<T> and get<T>.
#include "business_logic/services/exceptions/vornalis_exception.h"

#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace vornalis {

class ErrorReporter;
class VornalisApi;
class VornalisSocketServer;

// A service was asked for before anybody installed it.
class MissingServiceException final : public ProgrammingError {
public:
    explicit MissingServiceException(std::string_view serviceName);
    QString className() const override { return QStringLiteral("MissingServiceException"); }
};

namespace internal {
// One address per service interface, known without the interface's definition (a forward
// declaration is enough to install or ask for a service).
template <typename T>
inline const char serviceKey = 0;
// "vornalis::VornalisApi" for T = vornalis::VornalisApi, from the compiler's own function name.
template <typename T>
std::string_view serviceName()
{
    std::string_view name = __PRETTY_FUNCTION__;
    const auto start = name.find("T = ");
    if (start == std::string_view::npos) {
        return name;
    }
    name.remove_prefix(start + 4);
    return name.substr(0, name.find_first_of(";]"));
}
} // namespace internal

class ServiceLocator {
public:
    static ServiceLocator& instance();

    // Installs the service for interface T, replacing any earlier one; nullptr removes it. T is
    // always named (install<Interface>(...)), so that an implementation is never installed under
    // its own type by mistake.
    template <typename T>
    void install(std::type_identity_t<std::shared_ptr<T>> service)
    {
        if (service) {
            m_services[&internal::serviceKey<T>] = std::move(service);
        } else {
            m_services.erase(&internal::serviceKey<T>);
        }
    }
    // The service installed for T; MissingServiceException when there is none.
    template <typename T>
    T& get() const
    {
        if (T* service = find<T>()) {
            return *service;
        }
        throw MissingServiceException(internal::serviceName<T>());
    }
    // The service installed for T, or nullptr.
    template <typename T>
    T* find() const
    {
        const auto it = m_services.find(&internal::serviceKey<T>);
        return it == m_services.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <typename T>
    std::shared_ptr<T> shared() const
    {
        const auto it = m_services.find(&internal::serviceKey<T>);
        return it == m_services.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

    // --- The three single instances
    void registerErrorReporter(std::shared_ptr<ErrorReporter> reporter) { install<ErrorReporter>(std::move(reporter)); }
    void registerVornalisApi(std::shared_ptr<VornalisApi> api) { install<VornalisApi>(std::move(api)); }
    void registerSocketServer(std::shared_ptr<VornalisSocketServer> server)
    {
        install<VornalisSocketServer>(std::move(server));
    }

    // nullptr while nothing is registered: reporting and logging before start-up does nothing.
    ErrorReporter* errorReporter() const { return find<ErrorReporter>(); }
    VornalisApi* vornalisApi() const { return find<VornalisApi>(); }
    VornalisSocketServer* socketServer() const { return find<VornalisSocketServer>(); }
    // The personal-server client; MissingServiceException when none is registered.
    VornalisApi& requireVornalisApi() const { return get<VornalisApi>(); }
    VornalisSocketServer& requireSocketServer() const { return get<VornalisSocketServer>(); }

    // Drops every registration (tests).
    void reset() { m_services.clear(); }

private:
    ServiceLocator() = default;
    std::unordered_map<const void*, std::shared_ptr<void>> m_services;
};

} // namespace vornalis
