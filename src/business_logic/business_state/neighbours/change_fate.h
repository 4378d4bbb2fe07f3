#pragma once
// What became of a change once this device made it, as the synchronisation that followed it
// answers. It is a value that every operation which makes and sends a change returns, and the story
// frame alone turns it into what the screen says:
//   - sent: the server holds the change (or nothing of it was left to send);
//   - kept: the change stands on this device and waits for a later synchronisation. `failure()` is
//     what stopped the sending: the server out of reach (the synchronisation indicator says it), or
//     the server's refusal (the device revoked, the app too old...), whose sentence the user reads.
//     A change kept only in memory (an organisation that keeps none of its data on its devices, or
//     a disk that refused to write it: `diskRefusal()` then says why) is lost if the vault is
//     locked or the application quits before the server takes it.
// A change of which nothing was kept (this device refused to write it, the vault was locked or taken
// off this device meanwhile) has no fate: its operation throws.
//
// Only a send answers a fate. An operation that queues a change without sending it answers nothing:
// its caller sends once after its last change (synchroniseChanges), and that send answers for all.
#include "business_logic/services/exceptions/exceptions.h"

#include <exception>
#include <utility>

namespace vornalis {

// Whether the server refused what it was sent, so that the user reads why (`failure` is what
// stopped a send: the device revoked, the app too old...), rather than only lacking: out of reach,
// an answer that is not the server's (such as a network's sign-in page), or a lock meanwhile, which
// leave the change waiting for a later synchronisation and which the synchronisation indicator
// alone says. Everything that tells a refusal from a lack of server asks this.
inline bool isRefusedByServer(const std::exception_ptr& failure)
{
    return isA<VornalisException>(failure) && !isLackOfServer(failure) && !isA<VaultLockedException>(failure);
}

// GCC does not warn when the value of a `co_await` is dropped, clang does: scripts/check-fates.sh
// reads the code with VORNALIS_CHECK_FATES defined to find every fate an awaited operation drops.
#ifdef VORNALIS_CHECK_FATES
#define VORNALIS_FATE_NODISCARD [[nodiscard]]
#else
#define VORNALIS_FATE_NODISCARD
#endif

class VORNALIS_FATE_NODISCARD ChangeFate {
public:
    ChangeFate() = default;

    // Answered only by a send that succeeded.
    static ChangeFate sent() { return {}; }
    // An operation that found nothing to change (an account the vault holds already, an empty
    // address to add): nothing to send, nothing waits.
    static ChangeFate noChange() { return {}; }

    bool isSent() const { return !m_failure; }
    const std::exception_ptr& failure() const { return m_failure; }
    bool refusedByServer() const { return m_refusedByServer; }
    bool onlyInMemory() const { return m_onlyInMemory; }
    // Why only memory keeps the change when this device refused to write it (a full disk, a folder
    // that cannot be written to): the refusal, whose reason the user reads; nothing otherwise.
    const std::exception_ptr& diskRefusal() const { return m_diskRefusal; }
    ChangeFate withDiskRefusal(std::exception_ptr refusal) const
    {
        ChangeFate fate = *this;
        fate.m_diskRefusal = std::move(refusal);
        return fate;
    }

    // The fate of an operation made of several changes: sent only when each was; the first refusal
    // met is the one the user reads; lost at a lock when any part is.
    ChangeFate& operator+=(const ChangeFate& next)
    {
        if (next.isSent()) {
            return *this;
        }
        if (isSent() || (next.m_refusedByServer && !m_refusedByServer)) {
            m_failure = next.m_failure;
            m_refusedByServer = next.m_refusedByServer;
        }
        m_onlyInMemory = m_onlyInMemory || next.m_onlyInMemory;
        if (!m_diskRefusal) {
            m_diskRefusal = next.m_diskRefusal;
        }
        return *this;
    }

    // A change kept on this device whose sending failed with `failure`, refused or not as
    // isRefusedByServer says.
    static ChangeFate keptAfter(std::exception_ptr failure, bool onlyInMemory)
    {
        const bool refused = isRefusedByServer(failure);
        return kept(std::move(failure), refused, onlyInMemory);
    }

private:
    // `failure` is never null.
    static ChangeFate kept(std::exception_ptr failure, bool refusedByServer, bool onlyInMemory)
    {
        ChangeFate fate;
        fate.m_failure = std::move(failure);
        fate.m_refusedByServer = refusedByServer;
        fate.m_onlyInMemory = onlyInMemory;
        return fate;
    }

    std::exception_ptr m_failure;
    bool m_refusedByServer = false;
    bool m_onlyInMemory = false;
    std::exception_ptr m_diskRefusal;
};

} // namespace vornalis
