#pragma once
// What the process sets for itself before anything else runs. The program's entry point calls it
// first, and so does every benchmark program, so that what a benchmark measures runs under the
// settings the application runs under: a setting added here reaches both.
namespace vornalis {

// Decrypted vaults live in this process's memory: it writes no core file and other processes of
// the same user cannot attach to it. Its memory allocator keeps few arenas, so that what large work
// frees on the workers can be given back (see memory_release.h).
void setUpProcess();

} // namespace vornalis
