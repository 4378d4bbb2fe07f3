#pragma once
// The local WebSocket server through which browser extensions read the vaults, as the rest of the
// application sees it: one instance registered at start-up, observable through its state (the
// authorised extensions and the port it listens on).
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/external_models/authorized_socket_client.h"
#include "business_logic/services/helpers/value_notifier.h"

#include <QList>
#include <QString>

#include <optional>

namespace vornalis {

struct VornalisSocketServerState {
    QList<AuthorizedSocketClient> authorizedSocketClients;
    std::optional<int> usedPort; // none while the server does not listen

    // No client, no port.
    static VornalisSocketServerState none() { return {}; }
    // Each given value replaces the present one; an absent one keeps it (so the port cannot be
    // cleared here).
    VornalisSocketServerState copyWith(std::optional<QList<AuthorizedSocketClient>> clients = std::nullopt,
                                       std::optional<int> port = std::nullopt) const
    {
        return VornalisSocketServerState{clients ? *clients : authorizedSocketClients, port ? port : usedPort};
    }

    bool operator==(const VornalisSocketServerState&) const = default;
};

// The listening, the pairing of extensions and their requests belong to the browser-extension link;
// until it starts the server, nothing is connected and a refresh has nobody to tell.
class VornalisSocketServer : public ValueNotifier<VornalisSocketServerState>, public BrowserExtensionBroadcast {
public:
    VornalisSocketServer() : ValueNotifier<VornalisSocketServerState>(VornalisSocketServerState::none()) {}

    void refreshAllVaultsInBrowserExtensions() override {}
};

} // namespace vornalis
