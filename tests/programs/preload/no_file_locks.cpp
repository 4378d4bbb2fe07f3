// Preloaded into a child process by tests (LD_PRELOAD), it stands for a file system that cannot
// lock files, such as a network folder without its lock service: every flock() fails as there.
#include <cerrno>

#include <sys/file.h>

extern "C" int flock(int, int) noexcept
{
    errno = ENOLCK;
    return -1;
}
