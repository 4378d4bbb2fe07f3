/*
 * Loads the members of a shared vault, and searches for colleagues to add, without blocking the
 * screen. Each list keeps its state in a shared block: a request gets a number, publishes the
 * loading state and starts a coroutine, which comes back with an answer or a reported failure. The
 * coroutine holds the block weakly and writes to it only if the block still exists and its number
 * is still the latest.
 */
#include "business_to_ui_model/pro_shared_vault_recipients.h"

#include "business_logic/services/error_reporter.h"

#include <exception>
#include <optional>

namespace vornalis {

namespace {

// The screen-local values behind a result: loading and failed flags and the last data loaded.
template <typename Data, typename Loading, typename Error, typename Loaded, typename Result>
Result resultOf(bool loading, bool failed, const Data& data)
{
    // Loading wins over failure, and data is handed out only when neither flag is set, so older
    // data left in the state stays out of the result during a new load.
    if (loading) {
        return Loading{};
    }
    if (failed) {
        return Error{};
    }
    return Loaded{data};
}

// The answer of a load, or nothing after reporting its failure under the hook's name.
template <typename T>
QCoro::Task<std::optional<T>> answerOrReport(QCoro::Task<T> load, QString context)
{
    std::optional<T> answer;
    try {
        answer.emplace(co_await std::move(load));
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), context);
    }
    co_return answer;
}

} // namespace

struct ProSharedVaultRecipientList::Shared {
    Fetch fetch;
    std::int64_t sharedVaultId = 0;
    bool loading = true;
    bool failed = false;
    QList<ProSharedVaultRecipientWithEmail> recipients;
    std::uint64_t latestLoad = 0;
    ValueNotifier<RecipientListResult> result{RecipientListLoading{}};

    void publish()
    {
        result.setValue(resultOf<QList<ProSharedVaultRecipientWithEmail>, RecipientListLoading, RecipientListError,
                                 RecipientList, RecipientListResult>(loading, failed, recipients));
    }
};

namespace {

// The function and the identifier are taken by value because the coroutine can outlive the call
// that started it, and setSharedVault() may replace the stored ones meanwhile. The weak pointer
// lets the state go with its owner.
QCoro::Task<void> loadRecipients(std::weak_ptr<ProSharedVaultRecipientList::Shared> weak,
                                 ProSharedVaultRecipientList::Fetch fetch, std::int64_t sharedVaultId,
                                 std::uint64_t load)
{
    auto answering = answerOrReport(fetch(sharedVaultId), QStringLiteral("useProSharedVaultRecipientList"));
    std::optional<QList<ProSharedVaultRecipientWithEmail>> found = co_await std::move(answering);
    const auto shared = weak.lock();
    if (!shared || shared->latestLoad != load) {
        co_return; // the screen is gone, or a newer load will answer
    }
    shared->loading = false;
    if (found) {
        shared->recipients = std::move(*found);
    } else {
        shared->failed = true;
    }
    shared->publish();
}

} // namespace

ProSharedVaultRecipientList::ProSharedVaultRecipientList(Fetch fetch, std::int64_t sharedVaultId)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->fetch = std::move(fetch);
    m_shared->sharedVaultId = sharedVaultId;
    reload();
}

ProSharedVaultRecipientList::~ProSharedVaultRecipientList() = default;

const ValueNotifier<RecipientListResult>& ProSharedVaultRecipientList::result() const { return m_shared->result; }

void ProSharedVaultRecipientList::reload()
{
    m_shared->failed = false;
    m_shared->loading = true;
    // Numbered before it starts: a second reload() raises the count to 2, and the answer to load 1
    // is then dropped however late it comes.
    const std::uint64_t load = ++m_shared->latestLoad;
    // Published before the start, because a QCoro task runs at once up to its first suspension and
    // could publish its answer within the call.
    m_shared->publish();
    // Runs on its own; the screen follows it through `result`.
    auto task = loadRecipients(m_shared, m_shared->fetch, m_shared->sharedVaultId, load);
    Q_UNUSED(task);
}

void ProSharedVaultRecipientList::setSharedVault(Fetch fetch, std::int64_t sharedVaultId)
{
    // Both are replaced before reloading, so the new load takes them together; a pending answer
    // for the former vault has an older number and is ignored.
    m_shared->fetch = std::move(fetch);
    m_shared->sharedVaultId = sharedVaultId;
    reload();
}

struct ProSharedVaultRecipientCandidateList::Shared {
    Fetch fetch;
    QString searchText;
    // No search runs at first, so the initial result is an empty list, not the loading state.
    bool loading = false;
    bool failed = false;
    QStringList candidates;
    std::uint64_t latestSearch = 0;
    ValueNotifier<RecipientCandidateListResult> result{RecipientCandidateList{}};

    void publish()
    {
        result.setValue(resultOf<QStringList, RecipientCandidateListLoading, RecipientCandidateListError,
                                 RecipientCandidateList, RecipientCandidateListResult>(loading, failed, candidates));
    }
};

namespace {

QCoro::Task<void> searchCandidates(std::weak_ptr<ProSharedVaultRecipientCandidateList::Shared> weak,
                                   ProSharedVaultRecipientCandidateList::Fetch fetch, QString searchText,
                                   std::uint64_t search)
{
    auto answering = answerOrReport(fetch(searchText), QStringLiteral("useProSharedVaultRecipientCandidateList"));
    std::optional<QStringList> found = co_await std::move(answering);
    const auto shared = weak.lock();
    if (!shared || shared->latestSearch != search) {
        co_return; // the screen is gone, or a search for a newer text is running
    }
    shared->loading = false;
    // The text may have been cut to two characters since: such a text starts no search of its own,
    // and these candidates no longer answer it.
    if (searchText == shared->searchText) {
        // With "mar" being searched and the text cut to "ma", the answer ends the loading state
        // but leaves candidates and failure flag alone, so the earlier candidates are published
        // again.
        if (found) {
            shared->candidates = std::move(*found);
        } else {
            shared->failed = true;
        }
    }
    shared->publish();
}

} // namespace

ProSharedVaultRecipientCandidateList::ProSharedVaultRecipientCandidateList(Fetch fetch, QString searchText)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->fetch = std::move(fetch);
    m_shared->searchText = std::move(searchText);
    refresh();
}

ProSharedVaultRecipientCandidateList::~ProSharedVaultRecipientCandidateList() = default;

const ValueNotifier<RecipientCandidateListResult>& ProSharedVaultRecipientCandidateList::result() const
{
    return m_shared->result;
}

void ProSharedVaultRecipientCandidateList::refresh()
{
    // A short text returns before a new number is given, so a search still running stays the
    // latest and can end the loading state. Until then the result is left as it was.
    if (m_shared->searchText.size() <= 2) {
        return;
    }
    m_shared->failed = false;
    m_shared->loading = true;
    const std::uint64_t search = ++m_shared->latestSearch;
    m_shared->publish();
    auto task = searchCandidates(m_shared, m_shared->fetch, m_shared->searchText, search);
    Q_UNUSED(task);
}

void ProSharedVaultRecipientCandidateList::setSearchText(QString searchText)
{
    // The same text starts no second request; refresh() is the way to repeat a search.
    if (searchText == m_shared->searchText) {
        return;
    }
    m_shared->searchText = std::move(searchText);
    refresh();
}

void ProSharedVaultRecipientCandidateList::setFetch(Fetch fetch)
{
    // With three characters or more the search is repeated through the new function, and a pending
    // answer from the former one is dropped. A shorter text only stores it.
    m_shared->fetch = std::move(fetch);
    refresh();
}

} // namespace vornalis
