/*
 * Runs one QtKeychain job for each read, write or removal and turns its outcome into a result
 * struct. An operation builds its job through makeJob, awaits the finished signal through run,
 * then looks at the job's error code. The coroutine owns the job throughout, so the code, the text
 * and the error string can still be read after the job has ended.
 */
#include "vornalis_core/linux/secret_service_keychain.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace vornalis {

namespace {

// Leaves the deletion to the event loop: the coroutine can be resumed by the job's own finished
// signal, and a plain delete at its end could destroy the job while it is still emitting.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, JobDeleter> makeJob(const QString& service, const QString& key)
{
    std::unique_ptr<JobType, JobDeleter> job(new JobType(service));
    // QtKeychain by default deletes a job once it has finished; here the unique_ptr owns it, and
    // the callers read its error and data after that point.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for its end. QtKeychain starts jobs from the event loop, so the
// connection made by the await is in place before the job can finish.
QCoro::Task<void> run(QKeychain::Job* job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

QString describe(const QKeychain::Job& job)
{
    // The job may fail without a text of its own, hence the substitute. The number is filled in
    // before the text, so a "%1" inside the text stays as it is.
    const QString text = job.errorString();
    return QStringLiteral("Keychain error %1: %2")
        .arg(static_cast<int>(job.error()))
        .arg(text.isEmpty() ? QStringLiteral("no Secret Service answered") : text);
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(QString service) : m_service(std::move(service)) {}

QCoro::Task<SecretServiceKeychain::ReadResult> SecretServiceKeychain::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    switch (job->error()) {
    case QKeychain::NoError:
        co_return ReadResult{true, job->textData(), std::nullopt};
    case QKeychain::EntryNotFound:
        // A missing item is an answer, not a failure: success with no value, which callers can
        // tell from a keychain that failed.
        co_return ReadResult{true, std::nullopt, std::nullopt};
    default:
        co_return ReadResult{false, std::nullopt, describe(*job)};
    }
}

QCoro::Task<SecretServiceKeychain::WriteResult> SecretServiceKeychain::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    // The value has to be on the job before run starts it.
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError) {
        co_return WriteResult{true, std::nullopt};
    }
    co_return WriteResult{false, describe(*job)};
}

QCoro::Task<SecretServiceKeychain::WriteResult> SecretServiceKeychain::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    // An item that was already gone leaves the state the caller asked for, so it counts as
    // removed.
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) {
        co_return WriteResult{true, std::nullopt};
    }
    co_return WriteResult{false, describe(*job)};
}

} // namespace vornalis
