#pragma once
// Pairing browser extensions and managing the authorised ones.
//
// An extension becomes authorised in two steps: it hands the application its authorisation
// identifier, its 64-byte key and its name, either through a set-up link
// ("vornalis://browser-setup?authorizationId=...&secretKey=...&name=...") or, by the alternative
// method, sealed for a public key that the application shows; the user then chooses the vault that
// authorises it and types, in the extension, the six-digit code that the application shows.
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/services/cryptography/base64_key_pair.h"
#include "business_logic/services/helpers/value_notifier.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

class BrowserExtensionConfigStories {
public:
    // --- Filled once by the application shell
    // Asks the user to choose (and unlock) the authorising vault; none when the user gives up.
    static inline std::function<QCoro::Task<std::optional<std::int64_t>>()> requestSelectVault;
    // Shows the code to type in the extension until the completion fires or the user leaves.
    static inline std::function<void(QString code, std::shared_ptr<SetupCompletion> completion)> displaySetupCode;

    // The socket server registered at start-up.
    static VornalisSocketServer& socketServer();
    // Starts the registered server with the request handler and the alternative set-up; never
    // throws (failures are reported and leave the server without a port).
    static QCoro::Task<void> startServerSocker();

    // A link of host "browser-setup" whose query holds "authorizationId", "secretKey" and "name".
    static bool isBrowserSetupLink(const QUrl& link);
    // Never throws: failures are reported under "onReceiveBrowserSetupLink".
    static QCoro::Task<void> handleBrowserSetupLink(QUrl link);
    // Ends the pairing in progress: the code shown no longer works.
    static void cancelBrowserSetup();
    // Asks `confirm`; on true revokes the browser, then `onSuccess`; a failure is reported under
    // "storyRevokeBrowser" and calls `onError`.
    static QCoro::Task<void> storyRevokeBrowser(QString authorizationId, std::function<void()> onError,
                                                std::function<void()> onSuccess,
                                                std::function<QCoro::Task<bool>()> confirm);
};

class BrowserExtensionAlternativeSetupStories {
public:
    // The key pair whose public half the user copies into the extension; none while no
    // alternative set-up is in progress.
    static ValueNotifier<std::optional<Base64KeyPair>>& altSetupKeyPair();

    // A fresh key pair; a failure is reported and calls `onError`.
    static QCoro::Task<void> storyStartAlternativeBrowserSetup(std::function<void()> onError);
    // The extension's sealed material {"authorizationId", "secretKey", "browserName"}: true when it
    // opened with the key pair and held the three texts (the pairing then goes on without waiting),
    // false otherwise. Never throws.
    static QCoro::Task<bool> storyReceiveAlternativeBrowserSetup(QString material);
    // Brings the window to the front, asks for the authorising vault and shows the code.
    static QCoro::Task<void> subStoryContinueAlternativeBrowserSetup(QString authorizationId, QString browserName,
                                                                     QString secretKey);
    static void storyCancelAlternativeBrowserSetup();
};

} // namespace vornalis
