/*
 * Chooses between two text tables, English and French, and remembers the choice in a process-wide
 * pointer that l10n() reads. The first l10n() call fixes the system language's table, and
 * setAppLocale() replaces it.
 */
#include "gui/l10n/l10n.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <optional>

namespace vornalis {

namespace {

// Null until the first l10n() or setAppLocale(); then it points at one of the static tables below,
// which nobody frees.
const AppLocalizations* g_current = nullptr;
std::optional<QLocale> g_locale;

} // namespace

const AppLocalizations& lookupAppLocalizations(const QLocale& locale)
{
    static const AppLocalizationsEn english;
    static const AppLocalizationsFr french;
    if (locale.language() == QLocale::French) {
        return french;
    }
    return english;
}

const AppLocalizations& l10n()
{
    if (!g_current) {
        g_current = &lookupAppLocalizations(QLocale::system());
    }
    return *g_current;
}

void setAppLocale(const QLocale& locale)
{
    g_locale = locale;
    g_current = &lookupAppLocalizations(locale);
}

QLocale appLocale() { return g_locale.value_or(QLocale::system()); }

void installToolkitTranslations(QCoreApplication& app)
{
    if (l10n().localeName() != QStringLiteral("fr")) {
        return;
    }
    // The application owns the translator once it is installed; one that failed to load is deleted
    // at once.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

} // namespace vornalis
