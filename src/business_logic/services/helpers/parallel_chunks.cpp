#include "business_logic/services/helpers/parallel_chunks.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <latch>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vornalis {

namespace {

std::size_t hardwareThreads() { return std::max<std::size_t>(1, std::thread::hardware_concurrency()); }

// Threads of their own, kept warm between calls: the chunks never wait on anything, so they cannot
// be held up behind (or hold up) the work of the general pool that calls them.
QThreadPool& chunkPool()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool();
        created->setMaxThreadCount(int(std::max<std::size_t>(1, hardwareThreads() - 1)));
        created->setExpiryTimeout(60 * 1000);
        return created;
    }();
    return *pool;
}

} // namespace

std::size_t chunkCountFor(std::size_t count, std::size_t minimumChunk)
{
    const std::size_t bySize = count / std::max<std::size_t>(1, minimumChunk);
    return std::max<std::size_t>(1, bySize);
}

void runChunksInParallel(std::size_t count, std::size_t chunks,
                         const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& work)
{
    chunks = std::clamp<std::size_t>(chunks, 1, std::max<std::size_t>(1, count));
    std::vector<std::exception_ptr> failures(chunks);
    std::atomic<std::size_t> next{0};
    // Every thread takes the next chunk not yet taken until none is left, so a slow thread holds up
    // only the chunk it is on.
    auto takeChunks = [&]() {
        for (std::size_t chunk = next.fetch_add(1); chunk < chunks; chunk = next.fetch_add(1)) {
            try {
                work(chunk, count * chunk / chunks, count * (chunk + 1) / chunks);
            } catch (...) {
                failures[chunk] = std::current_exception();
            }
        }
    };
    const std::size_t helpers = std::min(chunks - 1, std::size_t(chunkPool().maxThreadCount()));
    std::latch done(std::ptrdiff_t(helpers + 1));
    for (std::size_t i = 0; i < helpers; ++i) {
        chunkPool().start([&takeChunks, &done]() {
            takeChunks();
            done.count_down();
        });
    }
    takeChunks();
    done.arrive_and_wait();
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

void runChunksInParallelConsumingInOrder(
    std::size_t count, std::size_t chunks,
    const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& work,
    const std::function<void(std::size_t chunk)>& consume)
{
    runChunksInParallelConsumingInOrder(count, chunks, work, consume, {});
}

void runChunksInParallelConsumingInOrder(
    std::size_t count, std::size_t chunks,
    const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& work,
    const std::function<void(std::size_t chunk)>& consume, const std::function<void(std::size_t chunk)>& consumeAside)
{
    chunks = std::clamp<std::size_t>(chunks, 1, std::max<std::size_t>(1, count));
    std::vector<std::exception_ptr> failures(chunks);
    const auto workOn = [&](std::size_t chunk) {
        try {
            work(chunk, count * chunk / chunks, count * (chunk + 1) / chunks);
        } catch (...) {
            failures[chunk] = std::current_exception();
        }
    };
    std::exception_ptr consumeFailure;
    std::exception_ptr asideFailure;
    // The pool leaves a core to the calling thread, which consumes; a consumer aside has a thread of
    // its own and gets a core too, so that neither waits for a turn behind the work they follow.
    const std::size_t poolThreads = std::size_t(chunkPool().maxThreadCount());
    const std::size_t helpers = std::min(chunks, consumeAside && poolThreads > 2 ? poolThreads - 1 : poolThreads);
    if (helpers <= 1) {
        // One core: working and consuming take turns on this thread.
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            workOn(chunk);
            if (failures[chunk]) {
                std::rethrow_exception(failures[chunk]);
            }
            consume(chunk);
            if (consumeAside) {
                consumeAside(chunk);
            }
        }
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<char> done(chunks, 0);
    std::atomic<std::size_t> next{0};
    std::latch helpersDone{std::ptrdiff_t(helpers)};
    for (std::size_t i = 0; i < helpers; ++i) {
        chunkPool().start([&]() {
            for (std::size_t chunk = next.fetch_add(1); chunk < chunks; chunk = next.fetch_add(1)) {
                workOn(chunk);
                {
                    const std::lock_guard lock(mutex);
                    done[chunk] = 1;
                }
                finished.notify_one();
            }
            helpersDone.count_down();
        });
    }
    // `consume` takes the chunks in order as they are done, until one failed or it failed; each
    // chunk it is through with goes on to `consumeAside`, on its own thread.
    std::size_t consumed = 0; // chunks consume is through with
    bool consumeStopped = false; // it takes no more
    std::condition_variable handedOn;
    const auto consumeAll = [&]() {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            // Rather than wait for a helper to be woken and get through the chunk it needs, this
            // thread works on a chunk nobody has taken yet (at the start, the first one itself).
            for (;;) {
                {
                    const std::lock_guard lock(mutex);
                    if (done[chunk] != 0) {
                        break;
                    }
                }
                const std::size_t untaken = next.fetch_add(1);
                if (untaken >= chunks) {
                    std::unique_lock lock(mutex);
                    finished.wait(lock, [&] { return done[chunk] != 0; });
                    break;
                }
                workOn(untaken);
                const std::lock_guard lock(mutex);
                done[untaken] = 1;
            }
            if (failures[chunk]) {
                break;
            }
            try {
                consume(chunk);
            } catch (...) {
                consumeFailure = std::current_exception();
                break;
            }
            {
                const std::lock_guard lock(mutex);
                consumed = chunk + 1;
            }
            handedOn.notify_one();
        }
        {
            const std::lock_guard lock(mutex);
            consumeStopped = true;
        }
        handedOn.notify_one();
    };
    const auto consumeAllAside = [&]() {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            {
                std::unique_lock lock(mutex);
                handedOn.wait(lock, [&] { return consumed > chunk || consumeStopped; });
                if (consumed <= chunk) {
                    return;
                }
            }
            try {
                consumeAside(chunk);
            } catch (...) {
                asideFailure = std::current_exception();
                return;
            }
        }
    };
    std::thread aside;
    bool asideHere = false; // no thread could be had: this thread takes both turns
    if (consumeAside) {
        try {
            aside = std::thread(consumeAllAside);
        } catch (const std::system_error&) {
            asideHere = true;
        }
    }
    consumeAll();
    if (aside.joinable()) {
        aside.join();
    }
    if (asideHere) {
        consumeAllAside();
    }
    helpersDone.wait();
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    if (consumeFailure) {
        std::rethrow_exception(consumeFailure);
    }
    if (asideFailure) {
        std::rethrow_exception(asideFailure);
    }
}

} // namespace vornalis
