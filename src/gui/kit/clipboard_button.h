#pragma once
// A copy button: puts its value on the clipboard through the copy story (a sensitive value leaves
// the clipboard after the secure-clipboard delay) and says so in a toast. Without a button text it
// is an icon button whose tooltip names what it copies; with one, a raised button with the copy
// icon and that text.
#include <QPushButton>

#include <optional>

namespace vornalis {

class ClipboardButton : public QPushButton {
    Q_OBJECT
public:
    ClipboardButton(QString value, QString label, bool sensitive, std::optional<QString> buttonText = std::nullopt,
                    QWidget* parent = nullptr);

    QString value() const { return m_value; }
    // For a value that changes while the button is shown (a restored password, a new code).
    void setValue(QString value) { m_value = std::move(value); }

private:
    void copy();

    QString m_value;
    QString m_label;
    bool m_sensitive;
};

} // namespace vornalis
