#pragma once
// The meaning of a paired browser extension's requests: reading the vault tree, an account's
// login, password and one-time code, copying a password, generating one, creating and updating
// accounts, and asking the window to lock or unlock a vault. The socket server calls it with each
// decrypted request and encrypts the answer.
#include "business_logic/services/helpers/json.h"

#include <QCoroTask>

#include <functional>
#include <string>

namespace vornalis {

// Never fails towards the socket: every failure becomes an error answer ({"error": ...}), reported
// under "handleBrowserExtensionMessages". `refreshAllVaultsInBrowserExtensions` tells every
// connected browser to read the vaults again (after lock and unlock requests).
QCoro::Task<Json> handleBrowserExtensionMessages(Json request,
                                                 std::function<void()> refreshAllVaultsInBrowserExtensions);
// The same answer as compact JSON text, as the socket server sends it. The vault tree, which may
// hold thousands of accounts, is written straight to text.
QCoro::Task<QString> handleBrowserExtensionMessagesAsText(Json request,
                                                          std::function<void()> refreshAllVaultsInBrowserExtensions);
// For a request for the vaults' whole tree, appends its answer's text to `answer` at once and
// answers true; answers false for any other request. The socket server writes it into buffers it
// keeps from one such answer to the next.
bool writeBrowserExtensionLargeAnswer(const Json& request, std::string& answer);

// Forgets the written tree of every vault whose state is gone (locked or changed): the vaults'
// contents stay in memory no longer than the vaults show them.
void dropWrittenTreesOfGoneStates();

} // namespace vornalis
