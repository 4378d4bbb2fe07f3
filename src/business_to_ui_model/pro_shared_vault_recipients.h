#pragma once
// What the member screens of an organisation shared folder show while they load from the server:
// the members of the folder, and the addresses that match what the user types to add one. Each
// screen owns one of these for as long as it is shown; a load never throws to the screen: a
// failure is reported and becomes the error state, with the call that loads again.
//
// Loads are not cancelled by newer ones. Each load is tagged when it starts, and only the latest
// one started may publish: a slow answer to an older text never replaces the answer to the text
// typed after it.
#include "business_logic/external_models/pro_server_records.h"
#include "business_logic/services/helpers/value_notifier.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

namespace vornalis {

struct RecipientListLoading {
    bool operator==(const RecipientListLoading&) const = default;
};
struct RecipientListError {
    bool operator==(const RecipientListError&) const = default;
};
struct RecipientList {
    QList<ProSharedVaultRecipientWithEmail> recipients; // in the server's order
    bool operator==(const RecipientList&) const = default;
};
using RecipientListResult = std::variant<RecipientListLoading, RecipientListError, RecipientList>;

struct RecipientCandidateListLoading {
    bool operator==(const RecipientCandidateListLoading&) const = default;
};
struct RecipientCandidateListError {
    bool operator==(const RecipientCandidateListError&) const = default;
};
struct RecipientCandidateList {
    QStringList candidates; // in the server's order
    bool operator==(const RecipientCandidateList&) const = default;
};
using RecipientCandidateListResult =
    std::variant<RecipientCandidateListLoading, RecipientCandidateListError, RecipientCandidateList>;

// The members of one organisation shared vault. Loads when made; `reload` is the error state's
// "Retry" and runs again whenever the current vault or the shared vault changes.
class ProSharedVaultRecipientList {
public:
    using Fetch = std::function<QCoro::Task<QList<ProSharedVaultRecipientWithEmail>>(std::int64_t sharedVaultId)>;

    ProSharedVaultRecipientList(Fetch fetch, std::int64_t sharedVaultId);
    ~ProSharedVaultRecipientList();
    ProSharedVaultRecipientList(const ProSharedVaultRecipientList&) = delete;
    ProSharedVaultRecipientList& operator=(const ProSharedVaultRecipientList&) = delete;

    const ValueNotifier<RecipientListResult>& result() const;
    void reload();
    // Another shared vault (or the same in another vault, with another fetch): loads again.
    void setSharedVault(Fetch fetch, std::int64_t sharedVaultId);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// The addresses that can be invited, for the text typed in the add-member screen. A text of two
// characters or fewer starts no search, and the candidates of the last search stay.
class ProSharedVaultRecipientCandidateList {
public:
    using Fetch = std::function<QCoro::Task<QStringList>(QString searchText)>;

    ProSharedVaultRecipientCandidateList(Fetch fetch, QString searchText);
    ~ProSharedVaultRecipientCandidateList();
    ProSharedVaultRecipientCandidateList(const ProSharedVaultRecipientCandidateList&) = delete;
    ProSharedVaultRecipientCandidateList& operator=(const ProSharedVaultRecipientCandidateList&) = delete;

    const ValueNotifier<RecipientCandidateListResult>& result() const;
    void refresh();
    void setSearchText(QString searchText);
    // Another shared vault or current vault: searches again with the present text.
    void setFetch(Fetch fetch);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace vornalis
