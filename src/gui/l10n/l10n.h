#pragma once
// The texts of the interface in the user's language: French when the system language is French,
// English in every other case (there is no language setting). Every screen and widget reads its
// texts through l10n(); the texts themselves live in the tables src/gui/l10n/*.tsv.
#include "app_localizations.h"

#include <QLocale>

class QCoreApplication;

namespace vornalis {

// The localisation of a locale: French for any French locale, English for any other.
const AppLocalizations& lookupAppLocalizations(const QLocale& locale);

// The localisation in use: the system locale's, unless one was set.
const AppLocalizations& l10n();
// Switches the language of the texts read from now on (tests, a change of the system language).
void setAppLocale(const QLocale& locale);
// The locale the texts follow: the system's unless one was set.
QLocale appLocale();

// Installs Qt's own French texts of its standard controls when the interface is French.
void installToolkitTranslations(QCoreApplication& app);

} // namespace vornalis
