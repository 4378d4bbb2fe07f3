#pragma once
// The state of the screen that shows the code with which a new device joins a personal vault.
// Each pairing screen owns its own notifier and builds a new one when the user comes back.
#include "business_logic/services/helpers/value_notifier.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <variant>

namespace vornalis {

struct PairingCodeReady {
    bool operator==(const PairingCodeReady&) const = default;
};
struct PairingCodeLoading {
    bool operator==(const PairingCodeLoading&) const = default;
};
struct PairingCodeSuccess {
    QString code; // the code shown to the user
    bool operator==(const PairingCodeSuccess&) const = default;
};
struct PairingCodeError {
    std::exception_ptr error;
    bool operator==(const PairingCodeError&) const = default;
};
using PairingCodeState = std::variant<PairingCodeReady, PairingCodeLoading, PairingCodeSuccess, PairingCodeError>;

class PairingCodeStateNotifier : public ValueNotifier<PairingCodeState> {
public:
    static std::unique_ptr<PairingCodeStateNotifier> ready() { return std::make_unique<PairingCodeStateNotifier>(); }
    PairingCodeStateNotifier() : ValueNotifier<PairingCodeState>(PairingCodeReady{}) {}
    PairingCodeStateNotifier(const PairingCodeStateNotifier&) = delete;
    PairingCodeStateNotifier& operator=(const PairingCodeStateNotifier&) = delete;

    // Loading, then the pairing code of the personal vault `vaultIndex`; a failure becomes the error
    // state and is reported under "PairingCodeState.generateCode". A notifier destroyed meanwhile
    // (the screen was left) is not touched again.
    QCoro::Task<void> generateCode(std::int64_t vaultIndex);

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace vornalis
