#include "business_logic/business_state/perso_vault/server_events.h"

#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/helpers/parallel_chunks.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

PulledEvent decryptServerEvent(const ServerEventResponse& serverEvent, const QByteArray& key)
{
    try {
        const DecryptionResult clear = VornalisCryptographyV2::decryptWithSecretKey(serverEvent.encryptedData, key);
        if (!clear.authenticationSuccess || !clear.value) {
            return {};
        }
        Json object = json::parse(*clear.value);
        json::requireObject(object, "event");
        return PulledEvent{std::move(object), nullptr};
    } catch (...) {
        return PulledEvent{std::nullopt, std::current_exception()};
    }
}

} // namespace

QCoro::Task<std::vector<PulledEvent>> decryptServerEvents(QList<ServerEventResponse> events, QByteArray key)
{
    auto work = [events, key]() {
        std::vector<PulledEvent> out(std::size_t(events.size()));
        runChunksInParallel(out.size(), chunkCountFor(out.size(), 256), [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                out[i] = decryptServerEvent(events[qsizetype(i)], key);
            }
        });
        return out;
    };
    std::vector<PulledEvent> all = co_await runOnWorker(std::move(work));
    co_return all;
}

QCoro::Task<std::vector<QString>> encryptEventsForServer(std::vector<VornalisEvent> events, QByteArray key)
{
    auto work = [events, key]() {
        std::vector<QString> out(events.size());
        runChunksInParallel(out.size(), chunkCountFor(out.size(), 256), [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                out[i] = VornalisCryptographyV2::encryptWithSecretKey(json::dumpString(events[i].toJsonSafe()), key);
            }
        });
        return out;
    };
    std::vector<QString> all = co_await runOnWorker(std::move(work));
    co_return all;
}

} // namespace vornalis
