#pragma once
// Pure work over many independent items (reading a large vault's events), split into contiguous
// chunks that run on several threads at once. The calling thread takes its share and waits for the
// others, so it must be a worker thread, never the interface thread, when the work is long.
#include <cstddef>
#include <functional>

namespace vornalis {

// How many chunks `count` items make when each chunk gets at least `minimumChunk` of them; at least 1.
// Chunks are shared out among the threads as they finish, so there may be more chunks than threads.
std::size_t chunkCountFor(std::size_t count, std::size_t minimumChunk);

// Calls work(chunk, begin, end) once per chunk, the chunks covering [0, count) in order. Returns once
// every chunk is done; a failure is rethrown after all have finished (the first in chunk order).
void runChunksInParallel(std::size_t count, std::size_t chunks,
                         const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& work);

// The same, with the calling thread handing the chunks' results on in chunk order while the other
// threads work: consume(chunk) runs on the calling thread as soon as that chunk and every one
// before it are done. While the chunk it needs is not done, the calling thread works on one that no
// other thread has taken yet, so the first chunk is usually its own. Consuming stops at the first
// failure (of a chunk or of consume), which is rethrown once every chunk has finished (a chunk's
// before consume's).
void runChunksInParallelConsumingInOrder(
    std::size_t count, std::size_t chunks,
    const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& work,
    const std::function<void(std::size_t chunk)>& consume);

// The same with a second consumer, consumeAside, on a thread of its own: it takes each chunk, in
// order, once consume is through with it, so it may take the chunk's results away while consume
// goes on with the next ones. A failure of consumeAside stops it and is rethrown after the others.
void runChunksInParallelConsumingInOrder(
    std::size_t count, std::size_t chunks,
    const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& work,
    const std::function<void(std::size_t chunk)>& consume, const std::function<void(std::size_t chunk)>& consumeAside);

} // namespace vornalis
