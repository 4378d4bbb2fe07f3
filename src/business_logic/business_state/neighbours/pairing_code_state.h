#pragma once
// The pairing code shown on the inviting device, as the pairing screen's state holds it: not asked
// yet, being made, made (the transfer code), or failed. The app-wide state owns the notifier that
// makes the code; leaving the pairing screen reads its value.
#include <QString>

#include <exception>
#include <variant>

namespace vornalis {

struct PairingCodeReady {};
struct PairingCodeLoading {};
struct PairingCodeSuccess {
    QString transferCode;
};
struct PairingCodeError {
    std::exception_ptr error;
};

using PairingCodeState = std::variant<PairingCodeReady, PairingCodeLoading, PairingCodeSuccess, PairingCodeError>;

} // namespace vornalis
