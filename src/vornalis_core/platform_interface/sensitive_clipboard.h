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
    // Puts `text` on the clipboard as an ordinary copy: no mark, no expiry. The default refuses
    // (PlatformError): a clipboard that can only hold secrets.
    virtual void copyPlainText(const QString& text);

    // The installed clipboard, or nullptr before start-up installed one.
    static SensitiveClipboard* installed();
    static void install(std::shared_ptr<SensitiveClipboard> clipboard);
};

} // namespace vornalis
