#pragma once
// Screenshot protection of the window: wanted at every start, switched off by the user for a
// chosen time, and back on when that time ends or when the user switches it on again. The wish is
// kept as state; on Linux the platform cannot keep a window out of screenshots, so the switch
// itself protects nothing (VornalisPlatformChannel::isScreenCaptureProtectionSupported()).
#include "business_logic/services/helpers/value_notifier.h"

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

namespace vornalis {

class ScreenCaptureStories {
public:
    // Whether protection is wanted (true at start; not stored).
    static ValueNotifier<bool>& preventScreenCaptureState();

    // `prevent`: stops a running allowance, turns protection on and calls `onProtected`.
    // Otherwise, with an `allowance`: turns protection off, calls `onAllowed`, and turns it back on
    // (calling `onProtected`) when the allowance ends; without one, nothing. Failures are reported
    // under "setPreventScreenCapture" and leave the state as it was before the failing step.
    static QCoro::Task<void> setPreventScreenCapture(std::optional<std::chrono::seconds> allowance,
                                                     std::function<void()> onAllowed, std::function<void()> onProtected,
                                                     bool prevent);

    // At the start of an interactive unlock: turns protection on when it is wanted. Failures are
    // reported under "maybeActivateScreenProtection".
    static QCoro::Task<void> maybeActivateScreenProtection();

    // Whether an allowance is running.
    static bool isAllowanceRunning();
};

} // namespace vornalis
