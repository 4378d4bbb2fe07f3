// The member screens' loads: loading, error with retry, the two-character threshold, and answers
// arriving out of order.
#include "business_to_ui_model/pro_shared_vault_recipients.h"
#include "qt_printers.h"
#include "support/recording_reporter.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <map>
#include <stdexcept>

using namespace vornalis;
using namespace vornalis::test;

namespace {

// Holds a load until the test releases it, so that answers can arrive in any order.
class Gate {
public:
    // The awaiter keeps a reference to the gate, so the gate must stay at its address and outlive
    // the coroutine that waits on it.
    auto wait()
    {
        struct Awaiter {
            Gate& gate;
            // On a gate already released the coroutine does not suspend, so a retry of the same
            // load gets its answer within the call that starts it.
            bool await_ready() const { return gate.m_open; }
            // There is room for one handle: at most one coroutine may wait on a gate at a time.
            void await_suspend(std::coroutine_handle<> handle) { gate.m_waiting = handle; }
            void await_resume() const {}
        };
        return Awaiter{*this};
    }
    void release()
    {
        // Opened before the resume, so that code run by the resumed coroutine finds the gate open
        // if it waits on it again.
        m_open = true;
        // The handle is taken out before it is used, so a second release cannot resume the same
        // coroutine again.
        if (auto handle = std::exchange(m_waiting, {})) {
            // Resumes on the caller's stack: the tests can read the result as soon as release()
            // returns.
            handle.resume();
        }
    }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiting;
};

// The server of the candidate search: one gate per text, a text starting with "fail" fails.
struct FakeSearch {
    // operator[] makes a closed gate on first use, from the search or from the test. A std::map
    // keeps its elements in place when others are added, which the awaiter's reference relies on.
    std::map<QString, Gate> gates;
    QStringList requests;

    // A static coroutine with its inputs as parameters: they are kept in the coroutine's frame,
    // whereas the captures of a lambda coroutine would end with the lambda object.
    static QCoro::Task<QStringList> answer(FakeSearch* self, QString text)
    {
        // Recorded before the wait, so requests also counts searches that have no answer yet.
        self->requests.append(text);
        co_await self->gates[text].wait();
        if (text.startsWith(QStringLiteral("fail"))) {
            throw std::runtime_error("server down");
        }
        co_return QStringList{text + QStringLiteral("@example.com")};
    }
    ProSharedVaultRecipientCandidateList::Fetch fetch()
    {
        return [this](QString text) { return answer(this, std::move(text)); };
    }
};

QStringList candidatesOf(const RecipientCandidateListResult& result)
{
    // A loading or error state gives a marker text, so the comparison fails with a readable
    // message instead of an exception from std::get.
    const auto* list = std::get_if<RecipientCandidateList>(&result);
    return list ? list->candidates : QStringList{QStringLiteral("<not a list>")};
}

TEST(RecipientCandidates, SearchesFromThreeCharactersAndKeepsTheLastCandidates)
{
    // Declared before the list under test and so destroyed after it: the fetch function holds a
    // pointer to this object.
    FakeSearch server;
    ProSharedVaultRecipientCandidateList search(server.fetch(), QString());
    EXPECT_TRUE(server.requests.isEmpty());
    search.setSearchText(QStringLiteral("jo"));
    EXPECT_TRUE(server.requests.isEmpty());

    search.setSearchText(QStringLiteral("joh"));
    EXPECT_EQ(server.requests, QStringList{"joh"});
    EXPECT_TRUE(std::holds_alternative<RecipientCandidateListLoading>(search.result().value()));
    server.gates["joh"].release();
    EXPECT_EQ(candidatesOf(search.result().value()), QStringList{"joh@example.com"});

    search.setSearchText(QStringLiteral("jo"));
    // Going back to two characters sends nothing and leaves the candidates of "joh" on show.
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(candidatesOf(search.result().value()), QStringList{"joh@example.com"});
}

TEST(RecipientCandidates, AnOlderAnswerArrivingLastIsDropped)
{
    FakeSearch server;
    // A starting text that is long enough is searched by the constructor, so two requests are open
    // after the next line.
    ProSharedVaultRecipientCandidateList search(server.fetch(), QStringLiteral("john"));
    search.setSearchText(QStringLiteral("john.d"));
    EXPECT_EQ(server.requests, (QStringList{"john", "john.d"}));

    server.gates["john.d"].release();
    EXPECT_EQ(candidatesOf(search.result().value()), QStringList{"john.d@example.com"});
    server.gates["john"].release();
    EXPECT_EQ(candidatesOf(search.result().value()), QStringList{"john.d@example.com"});
}

TEST(RecipientCandidates, TheNewestSearchKeepsTheLoaderUntilItAnswers)
{
    ScopedRecordingReporter reporter;
    FakeSearch server;
    ProSharedVaultRecipientCandidateList search(server.fetch(), QStringLiteral("fail-old"));
    search.setSearchText(QStringLiteral("jane"));
    server.gates["fail-old"].release();
    EXPECT_TRUE(std::holds_alternative<RecipientCandidateListLoading>(search.result().value()))
        << "an older search's failure is not shown";
    server.gates["jane"].release();
    EXPECT_EQ(candidatesOf(search.result().value()), QStringList{"jane@example.com"});

    // A text cut below the threshold while its search runs: the loader stops, the answer no
    // longer applies.
    search.setSearchText(QStringLiteral("fail-new"));
    search.setSearchText(QStringLiteral("ja"));
    server.gates["fail-new"].release();
    EXPECT_EQ(candidatesOf(search.result().value()), QStringList{"jane@example.com"});
    // Neither failure was shown, yet both were reported: the one overtaken by "jane" and the one
    // whose text was cut to "ja".
    EXPECT_EQ(reporter->contexts(),
              (QStringList{"useProSharedVaultRecipientCandidateList", "useProSharedVaultRecipientCandidateList"}));
}

TEST(RecipientCandidates, AFailureShowsTheErrorAndRefreshRetries)
{
    ScopedRecordingReporter reporter;
    FakeSearch server;
    ProSharedVaultRecipientCandidateList search(server.fetch(), QStringLiteral("failing"));
    server.gates["failing"].release();
    EXPECT_TRUE(std::holds_alternative<RecipientCandidateListError>(search.result().value()));
    // The gate of "failing" is still open, so the second attempt fails before refresh() returns.
    // The result looks the same as before; only the request count proves that it asked again.
    search.refresh();
    EXPECT_TRUE(std::holds_alternative<RecipientCandidateListError>(search.result().value()));
    EXPECT_EQ(server.requests.size(), 2);
}

struct FakeMembers {
    int calls = 0;
    bool failNext = true;
    std::map<std::int64_t, Gate> gates;

    static QCoro::Task<QList<ProSharedVaultRecipientWithEmail>> answer(FakeMembers* self, std::int64_t id)
    {
        ++self->calls;
        // Decided when the call starts, not when the gate opens: the first call fails and later
        // ones succeed, whatever the order of release.
        const bool fail = std::exchange(self->failNext, false);
        co_await self->gates[id].wait();
        if (fail) {
            throw std::runtime_error("server down");
        }
        co_return QList<ProSharedVaultRecipientWithEmail>{
            {.id = id, .email = QStringLiteral("a@b.c"), .isManager = true}};
    }
    ProSharedVaultRecipientList::Fetch fetch()
    {
        return [this](std::int64_t id) { return answer(this, id); };
    }
};

TEST(RecipientMembers, LoadingThenErrorThenRetryThenMembers)
{
    ScopedRecordingReporter reporter;
    FakeMembers server;
    ProSharedVaultRecipientList members(server.fetch(), 12);
    EXPECT_TRUE(std::holds_alternative<RecipientListLoading>(members.result().value()));
    server.gates[12].release();
    EXPECT_TRUE(std::holds_alternative<RecipientListError>(members.result().value()));
    EXPECT_EQ(reporter->contexts(), QStringList{"useProSharedVaultRecipientList"});

    // Gate 12 stays open after the first load, so the members are there when reload() returns.
    members.reload();
    const auto* list = std::get_if<RecipientList>(&members.result().value());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->recipients.size(), 1);
    // The fake returns the id it was asked for, so 12 shows that the list passed its own vault id
    // on.
    EXPECT_EQ(list->recipients[0].id, 12);
    EXPECT_EQ(server.calls, 2);
}

} // namespace
