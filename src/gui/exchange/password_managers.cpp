/*
 * Describes, for each supported browser, the card shown on the import screen and the steps of its
 * export. Three small helpers build the steps, and getPasswordManagersMap combines them with a
 * name, an icon, a colour and an icon size. The map is made anew on each call, so its sentences
 * come from the texts l10n() returns at that time.
 */
#include "gui/exchange/password_managers.h"

#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

namespace vornalis {

namespace {

// Material icons of the cards and of the browsers' menu buttons.
constexpr char16_t kDesktopIcon = Icon::computer;
constexpr char16_t kMobileIcon = Icon::smartphone;
constexpr char16_t kBrowserIcon = Icon::language; // a globe
constexpr char16_t kMoreVertical = Icon::moreVert;
constexpr char16_t kMoreHorizontal = Icon::moreHoriz;

// The browsers' own addresses of their password pages.
const char* const kChromePasswords = "chrome://password-manager/settings";
const char* const kBravePasswords = "brave://settings/passwords";
const char* const kFirefoxLogins = "about:logins";
const char* const kEdgePasswords = "edge://settings/passwords";
const char* const kOperaPasswords = "opera://settings/passwords";

// The last field is the icon, which the help dialog reads only for a menu line, so 0 stands for
// none here and in link().
ManagerInstruction sentence(const QString& text) { return {ManagerInstruction::Kind::text, text, 0}; }
ManagerInstruction link(const char* address)
{
    return {ManagerInstruction::Kind::link, QString::fromLatin1(address), 0};
}
// The sentence is the same for every browser; only the icon of the menu button differs.
ManagerInstruction menuLine(char16_t icon)
{
    return {ManagerInstruction::Kind::menuLine, l10n().export_menu_line(), icon};
}

} // namespace

QMap<PasswordManager, PasswordManagerData> getPasswordManagersMap()
{
    const AppLocalizations& t = l10n();
    QMap<PasswordManager, PasswordManagerData> map;
    // The fields are given by position: name, icon, colour, icon size, steps. The steps appear in
    // the dialog in the order of this list. The card takes the colour through QColor::name(),
    // which leaves out the alpha byte: 0xFF4285F4 becomes #4285f4.
    map.insert(PasswordManager::chromeDesktop,
               {t.manager_chrome_desktop(),
                kDesktopIcon,
                QColor(0xFF4285F4),
                64,
                {sentence(t.chrome_desktop_step()), link(kChromePasswords), sentence(t.chrome_desktop_export())}});
    map.insert(PasswordManager::chromeMobile,
               {t.manager_chrome_mobile(),
                kMobileIcon,
                QColor(0xFF4285F4),
                64,
                {sentence(t.chrome_mobile_step()), menuLine(kMoreVertical)}});
    // The card's picture is 64 high, so an icon size should stay within that; this entry uses 48.
    map.insert(PasswordManager::brave,
               {t.manager_brave(),
                kBrowserIcon,
                QColor(0xFFFB542B),
                48,
                {sentence(t.brave_step()), link(kBravePasswords), menuLine(kMoreVertical)}});
    // One sentence is a complete list of steps: a link or a menu line is optional.
    map.insert(PasswordManager::safariDesktop,
               {t.manager_safari(), kBrowserIcon, QColor(0xFF1B88CA), 64, {sentence(t.safari_step())}});
    map.insert(PasswordManager::firefox,
               {t.manager_firefox(),
                kBrowserIcon,
                QColor(0xFFFF7139),
                64,
                {sentence(t.firefox_step()), link(kFirefoxLogins), menuLine(kMoreHorizontal)}});
    map.insert(PasswordManager::edge,
               {t.manager_edge(),
                kBrowserIcon,
                QColor(0xFF0C8484),
                64,
                {sentence(t.edge_step()), link(kEdgePasswords), menuLine(kMoreHorizontal)}});
    map.insert(PasswordManager::opera,
               {t.manager_opera(),
                kBrowserIcon,
                QColor(0xFFFF1B2D),
                48,
                {sentence(t.opera_step()), link(kOperaPasswords), menuLine(kMoreVertical)}});
    return map;
}

} // namespace vornalis
