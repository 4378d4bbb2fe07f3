#pragma once
// Where scripts/node-peers.sh installs the npm packages that tests run as real peers under node.
#include <QDir>
#include <QString>

namespace vornalis::test {

// $VORNALIS_NODE_PEERS, else the cache folder ($XDG_CACHE_HOME or ~/.cache)/vornalis/node-peers.
inline QString nodePeersFolder()
{
    if (qEnvironmentVariableIsSet("VORNALIS_NODE_PEERS")) {
        return qEnvironmentVariable("VORNALIS_NODE_PEERS");
    }
    const QString cache = qEnvironmentVariableIsSet("XDG_CACHE_HOME") ? qEnvironmentVariable("XDG_CACHE_HOME")
                                                                      : QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/vornalis/node-peers");
}

} // namespace vornalis::test
