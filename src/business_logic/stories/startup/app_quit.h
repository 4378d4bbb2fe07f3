#pragma once
// What "Quit" does before the program ends: the changes queued in the open vaults are written to
// their files and the vaults are locked, within a bounded time, so that ending the program loses
// nothing the user has done and leaves no vault open.
#include <QCoroTask>

#include <chrono>

namespace vornalis {

class AppQuit {
public:
    AppQuit() = delete;

    // How long the program waits for the files before it ends anyway.
    static constexpr std::chrono::milliseconds kWriteLimit{5000};

    // Writes the queued changes of every open personal vault, locks every vault and waits for the
    // writes under way, at most `limit` in all. True when every write ended in time. Never throws:
    // failures are reported under "prepareToQuit".
    static QCoro::Task<bool> prepareToQuit(std::chrono::milliseconds limit = kWriteLimit);
};

} // namespace vornalis
