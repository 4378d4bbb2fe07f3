// Randomised fault schedules (fault_schedule.h): a fixed list of seeds in the test command, and as
// many as asked by hand, one process per core:
//   build/tests/faults_tests --gtest_filter='*ByHand*' --minutes=30 --jobs=4
//   build/tests/faults_tests --gtest_filter='*ByHand*' --seeds=500 --first-seed=1000 --jobs=4
//   build/tests/faults_tests --gtest_filter='*ByHand*' --seed=1234     (one seed, with its transcript)
//   build/tests/faults_tests --gtest_filter='*ByHand*' --seed=1234 --shrink   (its fewest failing steps)
// Every sequence prints its seed; a failing one prints what it broke and the steps that led there.
#include "faults/fault_schedule.h"
#include "faults/fault_test.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <vector>

namespace vornalis::test::faults {
namespace {

// Steps drawn in each sequence before the servers come back.
constexpr int kSteps = 40;

using FaultScheduleTest = FaultTest;

// The seeds the test command runs: 1 to 160, in groups that run side by side.
class FixedSeeds : public FaultScheduleTest, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(FixedSeeds, KeepExactlyWhatTheUserWasToldWasSaved)
{
    for (std::uint64_t seed = GetParam(); seed < GetParam() + 40; ++seed) {
        const SequenceReport report = runSequence(seed, kSteps);
        std::cout << report.toString(false).toStdString() << std::endl;
        EXPECT_TRUE(report.passed()) << "replay: build/tests/faults_tests --gtest_filter='*ByHand*' --seed=" << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(FaultSchedules, FixedSeeds, ::testing::Values(1, 41, 81, 121));

// A creation or an edit of the account `tag`, as the replayed cases spell their steps.
Step creation(const QString& tag, const QString& name, const QString& password, const QString& folder = QString())
{
    return Step{.kind = Step::Kind::create, .tag = tag, .name = name, .password = password, .folder = folder};
}
Step edition(const QString& tag, const QString& name, const QString& password)
{
    return Step{.kind = Step::Kind::edit, .tag = tag, .name = name, .password = password};
}

// Seed 70568: a shared credential's edit kept only in memory (its shared vault refused it), then a
// move said synchronised and a kill right after it. The move takes the credential's place to the
// server, not the edit its shared vault holds: the kill may take the edit back, as it was said.
TEST_F(FaultScheduleTest, AMoveSaidSynchronisedLeavesAnEditKeptInMemoryAsSaid)
{
    const QList<Step> steps{
        creation(QStringLiteral("t4"), QStringLiteral("n5"), QStringLiteral("p5"), QStringLiteral("Home")),
        {.kind = Step::Kind::share, .tag = QStringLiteral("t4")},
        {.kind = Step::Kind::refuse,
         .route = QStringLiteral("update-shared-vault-data"),
         .status = 500,
         .body = QByteArrayLiteral("{}")},
        edition(QStringLiteral("t4"), QStringLiteral("n9"), QStringLiteral("p9")),
        {.kind = Step::Kind::move, .tag = QStringLiteral("t4"), .killAfter = 3},
        {.kind = Step::Kind::unlock},
    };
    const SequenceReport report = replaySequence(70568, VaultKind::organisationOnline, steps);
    EXPECT_TRUE(report.passed()) << report.toString(true).toStdString();
}

// Seed 6300637: an account synchronised in a folder, the master password changed on another device,
// then an edit, a share and a second edit kept, and the device deactivated. The drop leaves the
// shared vault unplaced beside the original; the share that stands takes the original's place in
// its folder, as the server held it: the schedules accept it there, not only unplaced.
TEST_F(FaultScheduleTest, AShareADeactivationDroppedMayStandInItsOriginalsFolder)
{
    const QList<Step> steps{
        creation(QStringLiteral("t1"), QStringLiteral("n1"), QStringLiteral("p1"), QStringLiteral("Work")),
        {.kind = Step::Kind::passwordElsewhere, .password = QStringLiteral("Master password 2!")},
        edition(QStringLiteral("t1"), QStringLiteral("n2"), QStringLiteral("p2")),
        {.kind = Step::Kind::share, .tag = QStringLiteral("t1")},
        edition(QStringLiteral("t1"), QStringLiteral("n5"), QStringLiteral("p5")),
        {.kind = Step::Kind::deactivate},
        creation(QStringLiteral("t4"), QStringLiteral("n8"), QStringLiteral("p8")),
    };
    const SequenceReport report = replaySequence(6300637, VaultKind::organisationOffline, steps);
    EXPECT_TRUE(report.passed()) << report.toString(true).toStdString();
}

// Seed 9003635, where offline use is forbidden: two accounts shared, the manager right withdrawn,
// the answer to the first un-share's deletion lost (the un-share kept in memory), then a second
// un-share the server refuses. That refusal takes the first un-share back too, and the second's
// failure says it: the first account stays shared, as said.
TEST_F(FaultScheduleTest, AFailedUnshareSaysTheRefusalThatTakesAnEarlierOneBack)
{
    const QList<Step> steps{
        creation(QStringLiteral("t1"), QStringLiteral("n1"), QStringLiteral("p1"), QStringLiteral("Work")),
        creation(QStringLiteral("t2"), QStringLiteral("n2"), QStringLiteral("p2"), QStringLiteral("Home")),
        {.kind = Step::Kind::share, .tag = QStringLiteral("t2")},
        {.kind = Step::Kind::share, .tag = QStringLiteral("t1")},
        {.kind = Step::Kind::withdrawRights},
        {.kind = Step::Kind::loseAnswer, .route = QStringLiteral("delete-shared-vault")},
        {.kind = Step::Kind::unshare, .tag = QStringLiteral("t2")},
        {.kind = Step::Kind::unshare, .tag = QStringLiteral("t1")},
    };
    const SequenceReport report = replaySequence(9003635, VaultKind::organisationOnline, steps);
    EXPECT_TRUE(report.passed()) << report.toString(true).toStdString();
}

// Seed 7002850: an un-share and an edit kept while the server is away without the manager right of
// the shared vault; at the next unlock the copy reached the server and the shared vault's deletion,
// refused, lost its answer; a second edit kept, then the device deactivated, which drops it, said.
// The un-share is taken back, as said: the shared vault takes the copy's version the server held
// (the first edit). The schedules accept it there, not only with a version the user was told of.
TEST_F(FaultScheduleTest, AnUnshareTakenBackAfterADeactivationDroppedAnEditHoldsTheServersVersion)
{
    const QList<Step> steps{
        creation(QStringLiteral("t1"), QStringLiteral("n1"), QStringLiteral("p1")),
        {.kind = Step::Kind::share, .tag = QStringLiteral("t1")},
        {.kind = Step::Kind::serversAway},
        {.kind = Step::Kind::withdrawRights},
        {.kind = Step::Kind::unshare, .tag = QStringLiteral("t1")},
        edition(QStringLiteral("t1"), QStringLiteral("n5"), QStringLiteral("p5")),
        {.kind = Step::Kind::lock, .lose = true},
        {.kind = Step::Kind::loseAnswer, .route = QStringLiteral("delete-shared-vault")},
        {.kind = Step::Kind::serversBack},
        {.kind = Step::Kind::unlock},
        {.kind = Step::Kind::serversAway},
        edition(QStringLiteral("t1"), QStringLiteral("n8"), QStringLiteral("p8")),
        {.kind = Step::Kind::deactivate},
        {.kind = Step::Kind::lock, .lose = true},
        {.kind = Step::Kind::serversBack},
        {.kind = Step::Kind::unlock},
    };
    const SequenceReport report = replaySequence(7002850, VaultKind::organisationOffline, steps);
    EXPECT_TRUE(report.passed()) << report.toString(true).toStdString();
}

// --- By hand ----------------------------------------------------------------------------------------

// "--name=value" among the program's arguments (GoogleTest leaves the ones it does not know).
std::optional<qint64> argument(const QString& name)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString& given : QCoreApplication::arguments()) {
        if (given.startsWith(prefix)) {
            return given.mid(prefix.size()).toLongLong();
        }
    }
    return std::nullopt;
}

// One process's share: seeds first, first + stride, ... while the count and the time allow.
void runShare(std::uint64_t first, std::uint64_t stride, qint64 count, qint64 minutes)
{
    QElapsedTimer clock;
    clock.start();
    for (qint64 i = 0; (count <= 0 || i < count) && (minutes <= 0 || clock.elapsed() < minutes * 60000); ++i) {
        const std::uint64_t seed = first + std::uint64_t(i) * stride;
        const SequenceReport report = runSequence(seed, kSteps);
        std::cout << report.toString(false).toStdString() << std::endl;
        EXPECT_TRUE(report.passed()) << "seed " << seed;
    }
}

TEST_F(FaultScheduleTest, ByHand)
{
    const std::optional<qint64> one = argument(QStringLiteral("seed"));
    const qint64 count = argument(QStringLiteral("seeds")).value_or(0);
    const qint64 minutes = argument(QStringLiteral("minutes")).value_or(0);
    if (!one && count <= 0 && minutes <= 0) {
        GTEST_SKIP() << "run by hand: --seed=S, or --seeds=N and/or --minutes=M [--first-seed=S] [--jobs=J]";
    }
    if (one && QCoreApplication::arguments().contains(QStringLiteral("--shrink"))) {
        const SequenceReport shrunk = shrinkSequence(std::uint64_t(*one), kSteps, [](const QString& attempt) {
            std::cout << "  " << attempt.toStdString() << std::endl;
        });
        std::cout << "\nThe fewest steps that fail as seed " << *one << " does:" << std::endl;
        for (const Step& step : shrunk.schedule) {
            std::cout << "  " << step.toString().toStdString() << std::endl;
        }
        std::cout << shrunk.toString(true).toStdString() << std::endl;
        EXPECT_TRUE(shrunk.passed());
        return;
    }
    if (one) {
        const SequenceReport report = runSequence(std::uint64_t(*one), kSteps, true);
        std::cout << report.toString(false).toStdString() << std::endl;
        EXPECT_TRUE(report.passed());
        return;
    }
    const std::uint64_t first = std::uint64_t(argument(QStringLiteral("first-seed")).value_or(1000));
    const qint64 stride = argument(QStringLiteral("stride")).value_or(1);
    const qint64 jobs = argument(QStringLiteral("jobs")).value_or(1);
    if (jobs <= 1) {
        runShare(first, std::uint64_t(stride), count, minutes);
        return;
    }
    // One child per job, each taking every jobs-th seed; their lines are passed on as they come.
    std::vector<std::unique_ptr<QProcess>> children;
    for (qint64 job = 0; job < jobs; ++job) {
        auto child = std::make_unique<QProcess>();
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=FaultScheduleTest.ByHand"),
                      QStringLiteral("--first-seed=%1").arg(first + std::uint64_t(job)),
                      QStringLiteral("--stride=%1").arg(jobs),
                      QStringLiteral("--seeds=%1").arg(count > 0 ? (count + jobs - 1 - job) / jobs : 0),
                      QStringLiteral("--minutes=%1").arg(minutes)});
        ASSERT_TRUE(child->waitForStarted(10000));
        children.push_back(std::move(child));
    }
    static const QRegularExpression sequenceLine(QStringLiteral("^seed (\\d+), .*: (passed|FAILED)$"));
    static const QRegularExpression knownLine(QStringLiteral("^  known fault: (\\w+)"));
    int sequences = 0;
    QStringList failed;
    QMap<QString, int> known;
    QMap<QProcess*, QByteArray> pending;
    for (bool running = true; running;) {
        running = false;
        waitMilliseconds(200);
        for (const auto& child : children) {
            running = running || child->state() != QProcess::NotRunning;
            pending[child.get()] += child->readAllStandardOutput();
            QByteArray& buffer = pending[child.get()];
            for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
                const QString line = QString::fromUtf8(buffer.left(end));
                buffer.remove(0, end + 1);
                if (const auto match = sequenceLine.match(line); match.hasMatch()) {
                    ++sequences;
                    if (match.captured(2) == QLatin1String("FAILED")) {
                        failed.append(match.captured(1));
                    }
                } else if (const auto fault = knownLine.match(line); fault.hasMatch()) {
                    ++known[fault.captured(1)];
                } else if (line.isEmpty() || line.startsWith(QLatin1Char('['))
                           || line.startsWith(QLatin1String("Note:"))) {
                    continue; // GoogleTest's own lines
                }
                std::cout << line.toStdString() << std::endl;
            }
        }
    }
    std::cout << "\n" << sequences << " sequences, " << failed.size() << " failed";
    if (!failed.isEmpty()) {
        std::cout << " (seeds " << failed.join(QStringLiteral(" ")).toStdString() << ")";
    }
    std::cout << std::endl;
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        std::cout << "known fault " << it.key().toStdString() << ": in " << it.value() << " sequences" << std::endl;
    }
    EXPECT_TRUE(failed.isEmpty());
}

} // namespace
} // namespace vornalis::test::faults
