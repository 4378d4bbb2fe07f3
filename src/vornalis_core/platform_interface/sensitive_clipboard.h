#pragma once
// The clipboard that forgets copied secrets. The clipboard itself needs the GUI library, so the
// platform layer reaches it through this small interface, which the application installs at start.
#include <QString>
#include <memory>

namespace vornalis {

class SensitiveClipboard {
public:
    virtual ~SensitiveClipboard() = default;

    // Puts `text` on the clipboard, marked as a secret for clipboard managers. After
    // `secondsToLive` seconds (0: never) the clipboard is cleared if it still holds this text.
    virtual void copySensitiveText(const QString& text, int secondsToLive) = 0;

    // The installed clipboard, or nullptr before start-up installed one.
    static SensitiveClipboard* installed();
    static void install(std::shared_ptr<SensitiveClipboard> clipboard);
};

} // namespace vornalis
