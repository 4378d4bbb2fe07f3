#pragma once
// The browsers and password managers whose export the import screen explains: the card each one
// gets and the steps its help dialog lists, in the user's language.
#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

namespace vornalis {

// In the order of the cards.
enum class PasswordManager { chromeDesktop, chromeMobile, brave, safariDesktop, firefox, edge, opera };

// One step of a help dialog: a sentence, the address of the browser's password page (shown on a
// copy button), or the sentence that points at the browser's menu button followed by its icon.
struct ManagerInstruction {
    enum class Kind { text, link, menuLine };
    Kind kind = Kind::text;
    QString text; // the sentence, or the address for a link
    char16_t icon = 0; // the menu button's icon of a menu line
    bool operator==(const ManagerInstruction&) const = default;
};

struct PasswordManagerData {
    QString name;
    char16_t icon = 0; // the card's picture, drawn in `colour`
    QColor colour;
    int iconSize = 64; // some pictures are drawn smaller inside the card's picture box
    QList<ManagerInstruction> instructions;
};

// Built for the current language, in the order of the enumeration.
QMap<PasswordManager, PasswordManagerData> getPasswordManagersMap();

} // namespace vornalis
