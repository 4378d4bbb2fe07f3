#pragma once
// Personal shared vaults between users: each user is a personal vault engine on its own data
// directory (its own device), all against one fake personal server over real HTTP. The contact
// relationship the invitations travel through is made on the server the way two users' devices
// make it; the invitee's side turns the key message into its "createSharedVault" event as the
// contact messages' reader does.
#include "business_logic/business_state/shared_vault/perso_shared_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/perso_shared_vault_services.h"
#include "business_logic/business_state/shared_vault/shared_vault_methods.h"
#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/services/helpers/json.h"
#include "perso/perso_engine_fixture.h"

#include <nlohmann/json.hpp>

namespace vornalis::test {

class SharedVaultTest : public PersoEngineTest {
protected:
    struct User {
        std::shared_ptr<PersoVaultOrchestrator> vault;
        QTemporaryDir* device = nullptr;
        QString name;
    };

    void SetUp() override
    {
        PersoEngineTest::SetUp();
        installSharedVaultServices(std::make_shared<PersoSharedVaultServices>());
    }

    // A registered personal vault on its own device.
    User newUser(QTemporaryDir& device, std::int64_t index, const QString& name)
    {
        onDevice(device);
        auto vault = createVault(index, name);
        sync(vault);
        vaultList->registerPersoVault(vault);
        return User{vault, &device, name};
    }
    void on(const User& user) { onDevice(*user.device); }

    static QString syncId(const User& user) { return syncIdOf(*user.vault); }
    static const PersoVaultMetadata& metadataOf(const User& user) { return user.vault->content()->metadata; }

    // The relationship, confirmed on both sides; `inviter` caches the contact.
    QString befriend(const User& inviter, const User& invitee)
    {
        const auto& api = ServiceLocator::instance().requireVornalisApi();
        on(inviter);
        const auto& m = metadataOf(inviter);
        const QString relationshipId =
            test::await(api.createTrustedContactRelationship(syncId(inviter), m.syncAuthCode, m.currentDeviceIndex));
        const auto invitation =
            test::await(api.generateContactInvitation(syncId(inviter), m.syncAuthCode, m.currentDeviceIndex,
                                                      QStringLiteral("data"), QStringLiteral("code"), relationshipId));
        on(invitee);
        const auto& mi = metadataOf(invitee);
        test::await(api.getContactInvitationData(syncId(invitee), mi.syncAuthCode, mi.currentDeviceIndex,
                                                 invitation.invitationId, QStringLiteral("code")));
        relationshipKey = QString::fromLatin1(VornalisCryptographyV2::generateSecretKeyForEncryption().toBase64());
        inviter.vault->trustedContacts().push_back(
            TrustedContactCache{relationshipId, invitee.name, relationshipKey, syncId(invitee)});
        return relationshipId;
    }

    // Alice and Bob, each on a device of their own, contacts of each other.
    struct TwoContacts {
        User alice;
        User bob;
        QString relationship;
    };
    TwoContacts twoContacts()
    {
        User alice = newUser(deviceA, 1, QStringLiteral("Alice"));
        User bob = newUser(deviceB, 2, QStringLiteral("Bob"));
        QString relationship = befriend(alice, bob);
        return TwoContacts{alice, bob, relationship};
    }

    // A shared vault the user creates on its device (one-element without a name).
    QString createSharedVault(const User& user, std::optional<QString> name)
    {
        on(user);
        const QString elId = test::await(SharedVaultMethods::createSharedVault(user.vault, std::move(name), user.name));
        test::await(user.vault->launchDeviceSynchroThenRefreshState());
        return elId;
    }

    // The invitee reads the key messages waiting for it and queues one "createSharedVault" each.
    QStringList acceptInvitations(const User& invitee, const QString& relationshipId)
    {
        QStringList elIds;
        const QByteArray key = QByteArray::fromBase64(relationshipKey.toLatin1());
        for (const QString& text : server->pendingMessagesFor(relationshipId, syncId(invitee))) {
            const DecryptionResult clear = VornalisCryptographyV2::decryptWithSecretKey(text, key);
            const TrustedContactMessage message = TrustedContactMessage::fromJson(json::parse(*clear.value));
            if (const auto* shared = message.as<SharedVaultMessage>()) {
                on(invitee);
                const QString elId = invitee.vault->nextElementID();
                invitee.vault->addEvent(SharedVaultCreationEvent{
                    .elId = elId, .serverId = shared->serverSharedVaultID, .secretKey = shared->sharedVaultSecret});
                elIds.append(elId);
            }
        }
        return elIds;
    }

    void fullSync(const User& user)
    {
        on(user);
        test::await(user.vault->launchFullSynchro());
    }

    static std::shared_ptr<PersoSharedVaultOrchestrator> sharedVaultOf(const User& user, const QString& svElId)
    {
        return SharedVaultMethods::findSharedVault(*user.vault, svElId);
    }
    // Queues the event in the user's shared vault; with `send`, one pass of that shared vault follows.
    void queueIn(const User& user, const QString& svElId, VornalisEvent event, bool send = false)
    {
        on(user);
        auto sharedVault = SharedVaultMethods::requireSharedVault(*user.vault, svElId);
        sharedVault->addEvent(std::move(event));
        if (send) {
            test::await(sharedVault->synchronizeSharedVault());
        }
    }
    // Where the user's device keeps its local copy of the shared vault.
    static QString copyPath(const User& user, const QString& svElId)
    {
        return QDir(user.device->path())
            .filePath(VornalisFiles::kPrefix + PersoSharedVaultPersistor::fileName(user.vault->vaultIndex(), svElId));
    }
    // The internet accounts the user sees, as "name|login", sorted.
    static QStringList accountsSeenBy(const User& user)
    {
        QStringList seen;
        for (const InternetAccountState& account : user.vault->unlockedState()->internetAccounts) {
            seen.append(account.name + QLatin1Char('|') + account.login);
        }
        seen.sort();
        return seen;
    }

    QString relationshipKey;
};

} // namespace vornalis::test
