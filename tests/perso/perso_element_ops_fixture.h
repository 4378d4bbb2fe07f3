/*
 * Installs fake services before the vault is created, then lets a test run operations and compare
 * what reached which log. An event meant for a shared vault ends up in that fake's `events`, while
 * personal ones are read from the vault itself; both are compared as JSON without their date. The
 * services object keeps the list of shared vaults, puts them in the vault's map and notes the
 * synchronisations asked of it. Flags on both fakes make a creation, a write or a synchronisation
 * fail, and must be set before the operation that should meet them.
 */
#pragma once
// Element operations on a personal vault against the fake personal server, with personal shared
// vaults faked in memory (their logs, identifiers and synchronisations) and a fake partner that
// answers the deletion of connector accounts.
#include "business_logic/external_models/element_idx.h"
#include "business_logic/services/helpers/json.h"
#include "perso/perso_engine_fixture.h"
#include "support/local_http_server.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace vornalis::test {

// One personal shared vault: its log is the events given to it, its identifiers
// "<recipient>_<device>_<n>" with recipient 2.
class MemorySharedVault : public PersoSharedVault {
public:
    // The name is the log's first event, so the events of elements start at index 1.
    MemorySharedVault(QString name, bool owner) : m_owner(owner)
    {
        events.push_back(SharedVaultNameEditionEvent{.name = std::move(name)});
    }
    std::vector<VornalisEvent> allSharedVaultEvents() const override { return events; }
    bool isOwner() const override { return m_owner; }
    void addEvent(VornalisEvent event) override { events.push_back(std::move(event)); }
    // Counting starts at -1 and is raised before use, so the first element gets index 0.
    QString nextSharedElementID() override { return ElementIDX::inPersoSharedVault(2, 7, ++lastIndex); }
    // Being a coroutine, it hands its exception to whoever awaits the task. `persisted` counts the
    // successful writes alone.
    QCoro::Task<void> persist() override
    {
        if (!persistWorks) {
            throw std::runtime_error("disk full");
        }
        ++persisted;
        co_return;
    }

    std::vector<VornalisEvent> events;
    std::int64_t lastIndex = -1;
    bool persistWorks = true;
    int persisted = 0;

private:
    bool m_owner;
};

// The shared vaults of the vault under test, kept in its map across synchronisations.
class MemorySharedVaultServices : public NoSharedVaultServices {
public:
    QCoro::Task<void> refreshSharedVaultList(std::shared_ptr<PersoVaultOrchestrator> vault) override
    {
        keepLoaded(*vault);
        co_return;
    }
    // The identifier is noted before the failure is thrown, so `synchronised` lists attempts,
    // failed ones included. A vault not in the list gives true and leaves no trace.
    QCoro::Task<bool> synchronizeSharedVault(std::shared_ptr<PersoVaultOrchestrator>,
                                             std::shared_ptr<PersoSharedVault> sharedVault) override
    {
        for (const auto& [id, known] : vaults) {
            if (known == sharedVault) {
                synchronised.append(id);
                if (failingSync.contains(id)) {
                    std::rethrow_exception(syncFailure);
                }
            }
        }
        co_return true;
    }
    QCoro::Task<QString> createSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault, QString name,
                                           QString) override
    {
        // Thrown before an identifier is taken: a failed creation leaves the personal counter and
        // log as they were.
        if (failCreation) {
            throw SharedVaultMissingException(QStringLiteral("server unreachable"));
        }
        const QString id = vault->nextElementID();
        vault->addEvent(SharedVaultCreationEvent{.elId = id, .serverId = "srv-" + id, .secretKey = "key"});
        auto sharedVault = std::make_shared<MemorySharedVault>(name, true);
        sharedVault->persistWorks = createdVaultPersistWorks;
        // A test cannot know the identifier before the creation, so this flag enters it in
        // `failingSync` for the synchronisations to come.
        if (failCreatedVaultSync) {
            failingSync.insert(id);
        }
        vaults.emplace_back(id, sharedVault);
        keepLoaded(*vault);
        created.append(id);
        co_return id;
    }

    // Registers a shared vault of the vault (its creation queued in the personal log).
    std::shared_ptr<MemorySharedVault> add(PersoVaultOrchestrator& vault, const QString& name, bool owner)
    {
        // The identifier comes from the personal counter: on a new vault the first shared vault
        // takes index 0 and the next personal element index 1.
        const QString id = vault.nextElementID();
        vault.addEvent(SharedVaultCreationEvent{.elId = id, .serverId = "srv-" + id, .secretKey = "key"});
        auto sharedVault = std::make_shared<MemorySharedVault>(name, owner);
        vaults.emplace_back(id, sharedVault);
        keepLoaded(vault);
        return sharedVault;
    }
    std::shared_ptr<MemorySharedVault> byId(const QString& id) const
    {
        for (const auto& [known, sharedVault] : vaults) {
            if (known == id) {
                return sharedVault;
            }
        }
        return nullptr;
    }
    // Gives an empty identifier for a shared vault that is not in the list.
    QString idOf(const std::shared_ptr<MemorySharedVault>& sharedVault) const
    {
        for (const auto& [id, known] : vaults) {
            if (known == sharedVault) {
                return id;
            }
        }
        return {};
    }

    std::vector<std::pair<QString, std::shared_ptr<MemorySharedVault>>> vaults;
    QStringList synchronised;
    QStringList created;
    QSet<QString> failingSync;
    // What the synchronisation of a shared vault of `failingSync` throws.
    std::exception_ptr syncFailure =
        std::make_exception_ptr(SharedVaultMissingException(QStringLiteral("unreachable")));
    bool failCreation = false;
    bool failCreatedVaultSync = false;
    bool createdVaultPersistWorks = true;

private:
    // Adds what is missing and leaves present entries alone. The map takes appended pairs, so
    // without the check a second call would enter the same identifier twice.
    void keepLoaded(PersoVaultOrchestrator& vault)
    {
        auto& map = vault.sharedVaultOrchestrators();
        for (const auto& [id, sharedVault] : vaults) {
            const bool loaded =
                std::any_of(map.begin(), map.end(), [&](const auto& entry) { return entry.first == id; });
            if (!loaded) {
                map.emplace_back(id, sharedVault);
            }
        }
    }
};

class ElementOpsTest : public PersoEngineTest {
protected:
    void SetUp() override
    {
        PersoEngineTest::SetUp();
        shared = std::make_shared<MemorySharedVaultServices>();
        installSharedVaultServices(shared);
        // The handler reads `partnerAnswer` at each request, so a test can change the answer after
        // the set-up.
        partner.setHandler([this](const HttpRequest& request) {
            partnerRequests.append(QString::fromUtf8(request.path));
            return HttpResponse::json(200, "{\"deletionStatus\":\"" + partnerAnswer + "\"}");
        });
        vault = createVault(1);
        // `pid` builds on this index, which is -1 until the vault exists.
        device = vault->content()->metadata.currentDeviceIndex;
    }

    // "<this device>_<n>".
    QString pid(int n) const { return ElementIDX::personal(device, n); }
    static QString sid(const QString& sharedVaultId, const QString& inner)
    {
        return ElementIDX::persoSharedElementInParent(sharedVaultId, inner);
    }
    static QString sharedInner(int n) { return ElementIDX::inPersoSharedVault(2, 7, n); }
    QString partnerUrl() const { return partner.url("/partner"); }

    // An event as compact JSON without its "date" (the local time it was written).
    static QString undated(const VornalisEvent& event)
    {
        Json object = event.toJson();
        object.erase("date");
        return QString::fromUtf8(json::dump(object));
    }
    // `from` is the length of the log before an operation, which leaves the events it added; a
    // length at or past the end gives an empty list.
    static QStringList undated(const std::vector<VornalisEvent>& events, std::size_t from = 0)
    {
        QStringList out;
        for (std::size_t i = from; i < events.size(); ++i) {
            out.append(undated(events[i]));
        }
        return out;
    }
    QStringList undatedPersonalSince(std::size_t from) const { return undated(vault->allVaultEvents(), from); }

    std::shared_ptr<const PersoVaultStateUnlocked> state() const { return vault->unlockedState(); }

    std::shared_ptr<MemorySharedVaultServices> shared;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    std::int64_t device = -1;
    LocalHttpServer partner;
    QByteArray partnerAnswer = "DONE";
    QStringList partnerRequests;
};

} // namespace vornalis::test
