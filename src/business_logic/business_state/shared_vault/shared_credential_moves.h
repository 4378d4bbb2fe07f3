#pragma once
// The move of a credential into or out of a shared vault by its kind, for both vault engines: their
// kinds of shareable credential name the same three.
#include "business_logic/business_state/neighbours/change_fate.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

namespace vornalis {

// The move, synchronised; answers what became of it.
template <typename Vault, typename Kind>
QCoro::Task<ChangeFate> moveSharedCredential(std::shared_ptr<Vault> vault, Kind kind, QString elementId,
                                             QString destination)
{
    switch (kind) {
    case Kind::internetAccount:
        co_return co_await vault->moveInternetAccount(elementId, destination);
    case Kind::secureCode:
        co_return co_await vault->moveSecureCode(elementId, destination);
    case Kind::connectorAccount:
        co_return co_await vault->moveConnectorAccount(elementId, destination);
    }
    throw std::logic_error("unknown credential kind");
}

// The move alone, queued: neither shown, written nor sent.
template <typename Vault, typename Kind>
QCoro::Task<void> queueSharedCredentialMove(std::shared_ptr<Vault> vault, Kind kind, QString elementId,
                                            QString destination)
{
    switch (kind) {
    case Kind::internetAccount:
        co_await vault->queueMoveInternetAccount(elementId, destination, false);
        co_return;
    case Kind::secureCode:
        co_await vault->queueMoveSecureCode(elementId, destination, false);
        co_return;
    case Kind::connectorAccount:
        co_await vault->queueMoveConnectorAccount(elementId, destination, false);
        co_return;
    }
    throw std::logic_error("unknown credential kind");
}

} // namespace vornalis
