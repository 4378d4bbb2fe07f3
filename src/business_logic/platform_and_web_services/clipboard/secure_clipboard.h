#pragma once
// The one way text reaches the clipboard. A sensitive text (a password, a card number, a code)
// goes through the platform's clipboard for secrets, which keeps clipboard managers from
// recording it and, for a secure copy, removes it after 45 seconds unless something else was
// copied since; any other text is an ordinary copy.
#include <QCoroTask>
#include <QString>

namespace vornalis {

class SecureClipboard {
public:
    static constexpr int kSecondsToLive = 45;

    // Completes once copied; a failure is passed on. The error reporter's hang tracking is paused
    // around the copy.
    static QCoro::Task<void> set(QString text, bool sensitive, bool secure);
};

} // namespace vornalis
