/*
 * Sets up two users whose vaults are contacts of each other, and wraps the asynchronous
 * invitation, message and synchronisation methods in plain calls that wait for their result
 * through test::await. Both users live in one process, so tests switch with onDevice before acting
 * for the other one. makeContacts fills a, b and relationshipId; send reads relationshipId, so a
 * test that builds the pair by hand has to set it first.
 */
#pragma once
// Two users, each with a personal vault on a data directory of their own, made contacts of each
// other through the fake personal server: A ("Alice") invites, B ("Bob") accepts.
#include "business_logic/business_state/trusted_contact/trusted_contact_methods.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_services.h"
#include "perso/perso_engine_fixture.h"

#include <algorithm>

namespace vornalis::test {

class TrustedContactTest : public PersoEngineTest {
protected:
    void SetUp() override
    {
        PersoEngineTest::SetUp();
        installSharedVaultServices(std::make_shared<TrustedContactServices>(std::make_shared<NoSharedVaultServices>()));
    }

    std::shared_ptr<PersoVaultOrchestrator> userVault(const QTemporaryDir& dir, std::int64_t index)
    {
        // The device is selected before the vault is created and stays selected on return. After
        // userVault(deviceB, 2) the current device is B's, so switch back before acting for A.
        onDevice(dir);
        auto vault = createVault(index, QStringLiteral("Perso"));
        sync(vault); // registers it on the server
        return vault;
    }
    PhysicalDataTransferDTO invite(const std::shared_ptr<PersoVaultOrchestrator>& inviter, const QString& myName,
                                   const QString& contactName, bool again = false)
    {
        return test::await(TrustedContactMethods::generateTrustedContactInvitation(inviter, myName, contactName, again))
            .code;
    }
    // A and B on their own directories, contacts of each other and both confirmed.
    void makeContacts()
    {
        a = userVault(deviceA, 1);
        b = userVault(deviceB, 2);
        onDevice(deviceA);
        const PhysicalDataTransferDTO code = invite(a, QStringLiteral("Alice"), QStringLiteral("Bob"));
        onDevice(deviceB);
        const TrustedContactData data =
            test::await(TrustedContactMethods::retrieveContactDataFromPairingCode(b, code.physicalTransferCodes));
        // The data read from the code is kept and passed on, because a used code cannot be read
        // again. The name given here is what B calls A.
        test::await(TrustedContactMethods::acceptTrustedContactRelationship(b, data, QStringLiteral("Alice")));
        relationshipId = data.contactRelationshipID;
        onDevice(deviceA);
        // Until this pull A's contact has no serverId and counts as pending.
        fullSync(a);
    }
    NonFatalErrors fullSync(const std::shared_ptr<PersoVaultOrchestrator>& vault)
    {
        return test::await(vault->launchFullSynchro());
    }
    void send(const std::shared_ptr<PersoVaultOrchestrator>& from, TrustedContactMessage message)
    {
        test::await(TrustedContactMethods::sendMessageToTrustedContact(from, relationshipId, std::move(message)));
    }
    template <class E>
    static std::vector<E> eventsOf(const PersoVaultOrchestrator& vault)
    {
        std::vector<E> out;
        for (const VornalisEvent& event : vault.allVaultEvents()) {
            if (const auto* e = event.as<E>()) {
                out.push_back(*e);
            }
        }
        return out;
    }
    template <class E>
    static bool holds(const NonFatalErrors& errors)
    {
        // An exception_ptr shows its type only when rethrown. Classes derived from E match too,
        // other types end in false, and so does an empty list.
        return std::any_of(errors.begin(), errors.end(), [](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const E&) {
                return true;
            } catch (...) {
                return false;
            }
        });
    }

    std::shared_ptr<PersoVaultOrchestrator> a;
    std::shared_ptr<PersoVaultOrchestrator> b;
    QString relationshipId;
};

} // namespace vornalis::test
