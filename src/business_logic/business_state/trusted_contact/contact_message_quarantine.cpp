/*
 * Keeps unusable contact messages in one JSON list file per vault index. An append reads the whole
 * list, adds to it and writes it all back, so both entry points hold the same mutex while a worker
 * does the file work; otherwise two appends could each write back a list that lacks the other's
 * messages. A file that does not parse is renamed aside before the new list is written.
 */
#include "business_logic/business_state/trusted_contact/contact_message_quarantine.h"

#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/helpers/async_mutex.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/json.h"

#include <nlohmann/json.hpp>

namespace vornalis::contact_message_quarantine {

namespace {

// One mutex serves all vault indexes, so work on one vault's file also waits for another's.
AsyncMutex& quarantineMutex()
{
    static AsyncMutex mutex;
    return mutex;
}

Json quarantinedToJson(const QuarantinedContactMessage& m)
{
    Json object = Json::object();
    object["contactRelationshipId"] = json::fromString(m.contactRelationshipId);
    object["reason"] = json::fromString(m.reason);
    object["receivedAt"] = json::fromString(m.receivedAt);
    object["encryptedMessage"] = json::fromString(m.encryptedMessage);
    return object;
}

QuarantinedContactMessage quarantinedFromJson(const Json& object)
{
    json::requireObject(object, "quarantined message");
    return QuarantinedContactMessage{json::readString(object, "contactRelationshipId"),
                                     json::readString(object, "reason"), json::readString(object, "receivedAt"),
                                     json::readString(object, "encryptedMessage")};
}

// Reads the file on a worker; throws JsonParseError / JsonTypeError when it is not ours.
QList<QuarantinedContactMessage> readFile(const QString& path)
{
    QList<QuarantinedContactMessage> messages;
    // A missing file is an empty quarantine, not an error.
    if (!file_io::exists(path)) {
        return messages;
    }
    const Json list = json::parse(file_io::readAll(path));
    if (!list.is_array()) {
        throw JsonParseError("the quarantine file is not a list");
    }
    for (const Json& item : list) {
        // One bad item fails the whole read, so keep then sets the entire file aside, not just
        // that item.
        messages.append(quarantinedFromJson(item));
    }
    return messages;
}

} // namespace

QString fileName(std::int64_t vaultIndex)
{
    return VornalisFiles::vaultFilesPrefix(vaultIndex) + QStringLiteral("contactMessageQuarantine.json");
}

QCoro::Task<void> keep(std::int64_t vaultIndex, QList<QuarantinedContactMessage> messages)
{
    // Nothing to add: no lock is taken and no file is created.
    if (messages.isEmpty()) {
        co_return;
    }
    // The guard lives in the coroutine frame, so the lock is held across the wait for the worker
    // until the write has ended.
    auto guard = co_await quarantineMutex().lock();
    const QString path = VornalisFiles::getFile(fileName(vaultIndex));
    auto work = [path, messages]() {
        QList<QuarantinedContactMessage> all;
        try {
            all = readFile(path);
        } catch (const FileAccessError&) {
            // A file that cannot be accessed may still be whole, so it is not renamed, and the
            // error leaves before anything is written.
            throw;
        } catch (...) {
            // Never overwrite what we cannot read: it may be the only copy of earlier messages.
            file_io::rename(path, path + QStringLiteral(".damaged"));
        }
        // After a damaged file "all" is empty and the new file holds just the new messages; with
        // three stored and two new ones, five are written.
        all.append(messages);
        Json list = Json::array();
        for (const QuarantinedContactMessage& m : all) {
            list.push_back(quarantinedToJson(m));
        }
        file_io::writeAtomically(path, json::dump(list));
    };
    co_await runOnWorker(std::move(work));
}

QCoro::Task<QList<QuarantinedContactMessage>> read(std::int64_t vaultIndex)
{
    auto guard = co_await quarantineMutex().lock();
    const QString path = VornalisFiles::getFile(fileName(vaultIndex));
    // Unlike keep, reading leaves a damaged file where it is and lets the parse error reach the
    // caller.
    auto work = [path]() { return readFile(path); };
    QList<QuarantinedContactMessage> messages = co_await runOnWorker(std::move(work));
    co_return messages;
}

} // namespace vornalis::contact_message_quarantine
