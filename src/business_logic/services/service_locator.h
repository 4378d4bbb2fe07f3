#pragma once
// The process's three single instances: the error reporter, the personal-server client and the
// browser-extension socket server. All other shared state lives in observable values.
#include <memory>

namespace vornalis {

class ErrorReporter;
class VornalisApi;
class VornalisSocketServer;

class ServiceLocator {
public:
    static ServiceLocator& instance();

    void registerErrorReporter(std::shared_ptr<ErrorReporter> reporter) { m_errorReporter = std::move(reporter); }
    void registerVornalisApi(std::shared_ptr<VornalisApi> api) { m_vornalisApi = std::move(api); }
    void registerSocketServer(std::shared_ptr<VornalisSocketServer> server) { m_socketServer = std::move(server); }

    // nullptr while nothing is registered.
    ErrorReporter* errorReporter() const { return m_errorReporter.get(); }
    VornalisApi* vornalisApi() const { return m_vornalisApi.get(); }
    VornalisSocketServer* socketServer() const { return m_socketServer.get(); }
    // The personal-server client for code that cannot run without it; a missing one is a set-up
    // fault (std::logic_error).
    VornalisApi& requireVornalisApi() const;

    // Drops every registration (tests).
    void reset()
    {
        m_errorReporter.reset();
        m_vornalisApi.reset();
        m_socketServer.reset();
    }

private:
    ServiceLocator() = default;
    std::shared_ptr<ErrorReporter> m_errorReporter;
    std::shared_ptr<VornalisApi> m_vornalisApi;
    std::shared_ptr<VornalisSocketServer> m_socketServer;
};

} // namespace vornalis
