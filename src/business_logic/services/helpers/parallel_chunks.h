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

} // namespace vornalis
