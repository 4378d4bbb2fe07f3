#pragma once
// What a launch does before anything else: it takes its data folder, or hands its links over to
// the process that owns the folder, or learns that it can do neither.
#include "business_logic/platform_and_web_services/files/data_folder_lock.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace vornalis {

struct DataFolderClaim {
    std::unique_ptr<DataFolderLock> lock; // set: this process owns the folder
    bool handedOver = false;              // the owner took the links (an empty list: came to the front)
    // Neither: another process holds the folder and did not answer in time.
    bool inUseElsewhere() const { return !lock && !handedOver; }
};

// Tries to take `folder`; while another process holds it, hands `links` over to the socket that
// process published, retrying for up to `patience` (an owner that has just started publishes its
// socket a moment after taking the folder, and an owner that ends leaves the folder free to take).
// Touches no file of the folder unless it takes it. Throws FileAccessError when the folder cannot
// be locked at all.
DataFolderClaim claimDataFolder(const QString& folder, const QStringList& links, std::chrono::milliseconds patience);

} // namespace vornalis
