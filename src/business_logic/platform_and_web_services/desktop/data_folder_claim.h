#pragma once
// What a launch does before anything else: it hands its links over to the process that owns its
// data folder, or takes the folder, or learns why it can do neither. A launch that does not take
// the folder writes nothing in it.
#include "business_logic/platform_and_web_services/desktop/app_link_channel.h"
#include "business_logic/platform_and_web_services/files/data_folder_lock.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace vornalis {

struct DataFolderClaim {
    enum class Outcome {
        owned, // this process owns the folder: `lock` holds it, `channel` listens
        handedOver, // the owner took the links (an empty list: it came to the front)
        inUse, // another process holds the folder and cannot be reached
        notAnswering, // the owner was reached but did not answer in time
        refused, // the folder cannot be locked at all: `refusal` says why
    };
    Outcome outcome = Outcome::inUse;
    std::unique_ptr<DataFolderLock> lock;
    // Listening already, so that launches can reach the owner from the moment it owns the folder;
    // null when no address could be listened on.
    std::unique_ptr<AppLinkChannel> channel;
    std::optional<DataFolderLockRefused> refusal;
};

struct ClaimPatience {
    // How long a launch looks for the owner of a held folder that it cannot reach (the owner
    // listens from the moment it takes the folder).
    std::chrono::milliseconds reach{5000};
    // How long it waits for the answer of an owner it reached.
    std::chrono::milliseconds answer{10000};
    // An owner whose process started less than this ago is still starting: a launch keeps looking
    // for it, and waiting for its answer, until its process is this old.
    std::chrono::milliseconds starting{30000};
};

// Hands `links` over to the owner of `folder` when one answers, else takes the folder. Leaves no
// file in the folder unless it takes it.
DataFolderClaim claimDataFolder(const QString& folder, const QStringList& links, const ClaimPatience& patience = {});

} // namespace vornalis
