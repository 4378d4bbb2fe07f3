// The texts of the interface: both languages complete, chosen by the system language, and no text
// the user sees written anywhere but in the text table.
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/l10n/short_date.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/date_time.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

// The parameters a text uses, each once (a sentence may name the same person twice).
QStringList placeholders(const QString& pattern)
{
    QStringList out;
    auto it = QRegularExpression(QStringLiteral("\\{\\d\\}")).globalMatch(pattern);
    while (it.hasNext()) {
        out.append(it.next().captured());
    }
    out.removeDuplicates();
    out.sort();
    return out;
}

TEST(Localization, EveryTextExistsInBothLanguagesWithTheSameValues)
{
    const AppLocalizationsEn english;
    const AppLocalizationsFr french;
    ASSERT_EQ(AppLocalizations::keyNames().size(), AppLocalizations::keyCount);
    for (int i = 0; i < AppLocalizations::keyCount; ++i) {
        const auto key = AppLocalizations::Key(i);
        const QString name = AppLocalizations::keyNames()[i];
        EXPECT_FALSE(english.pattern(key).trimmed().isEmpty()) << name.toStdString();
        EXPECT_FALSE(french.pattern(key).trimmed().isEmpty()) << name.toStdString();
        // Every parameter in both texts, but for one marked '?' that one language may leave out;
        // no text uses a parameter its key does not have.
        const QStringList parameters = AppLocalizations::parameterNames(key);
        QStringList known;
        for (int p = 0; p < parameters.size(); ++p) {
            const QString placeholder = QStringLiteral("{%1}").arg(p);
            known.append(placeholder);
            const bool inEnglish = placeholders(english.pattern(key)).contains(placeholder);
            const bool inFrench = placeholders(french.pattern(key)).contains(placeholder);
            if (parameters[p].endsWith(QLatin1Char('?'))) {
                EXPECT_TRUE(inEnglish || inFrench) << name.toStdString() << " " << placeholder.toStdString();
            } else {
                EXPECT_TRUE(inEnglish && inFrench) << name.toStdString() << " " << placeholder.toStdString();
            }
        }
        for (const QString& text : {english.pattern(key), french.pattern(key)}) {
            for (const QString& placeholder : placeholders(text)) {
                EXPECT_TRUE(known.contains(placeholder)) << name.toStdString() << " " << placeholder.toStdString();
            }
        }
    }
}

TEST(Localization, FrenchForEveryFrenchLocaleAndEnglishOtherwise)
{
    struct Case {
        const char* locale;
        const char* expected;
    };
    for (const Case& c :
         {Case{"fr_FR", "fr"}, Case{"fr_CA", "fr"}, Case{"fr_BE", "fr"}, Case{"en_US", "en"}, Case{"de_DE", "en"},
          Case{"es_ES", "en"}, Case{"zh_CN", "en"}, Case{"he_IL", "en"}, Case{"C", "en"}}) {
        EXPECT_EQ(lookupAppLocalizations(QLocale(QString::fromLatin1(c.locale))).localeName(),
                  QString::fromLatin1(c.expected))
            << c.locale;
    }
}

TEST(Localization, TextsAreKeptLetterForLetter)
{
    const AppLocalizationsEn en;
    const AppLocalizationsFr fr;
    // Non-breaking spaces before the French colon and question mark.
    EXPECT_EQ(fr.remove_vault_title(), QStringLiteral("Supprimer ce coffre-fort\u00a0?"));
    EXPECT_EQ(fr.passphrase_inspiration(),
              QStringLiteral("Vous pourriez vous inspirer de cette phrase de passe\u00a0:"));
    EXPECT_EQ(en.vault_name_taken(QStringLiteral("Test")), QStringLiteral("Name \"Test\" is already used."));
    EXPECT_EQ(fr.vault_created(QStringLiteral("Test")), QStringLiteral("Coffre-fort Test créé"));
    EXPECT_EQ(en.global_settings_feedback_body(QStringLiteral("INFO"), QStringLiteral("LOGS")),
              QStringLiteral("Hello,\n[Your message here]\n\n\nINFO\n\n\nHere are the app's logs:\n\nLOGS"));
    EXPECT_EQ(fr.pro_setup_bank_verification(QStringLiteral("Banque")), QStringLiteral("Vérification de Banque..."));
    // The English sentence names the excluded member; the French one speaks of "the contact".
    EXPECT_EQ(en.pro_cannot_exclude(QStringLiteral("bob@org.example")),
              QStringLiteral("Cannot exclude bob@org.example from shared vault"));
    EXPECT_EQ(fr.pro_cannot_exclude(QStringLiteral("bob@org.example")),
              QStringLiteral("Impossible d'exclure le contact du dossier partagé"));
    // A value that holds a placeholder-like text is not expanded again.
    EXPECT_EQ(en.vault_created(QStringLiteral("{0}")), QStringLiteral("Vault {0} created"));
}

// French punctuation spaces: the non-breaking ones belong to the text, and where the sentence has an
// ordinary space it stays ordinary.
TEST(Localization, FrenchPunctuationSpacesAreTheTextsOwn)
{
    const AppLocalizationsFr fr;
    const std::pair<QString, QString> cases[] = {
        {fr.browsers_on_device(), QStringLiteral("Navigateurs autorisés sur cet appareil\u00a0:")},
        {fr.browser_revoke_title(), QStringLiteral("Révoquer ce navigateur\u00a0?")},
        {fr.browser_revocation_error(QStringLiteral("E")),
         QStringLiteral("Erreur de révocation du navigateur\u00a0: E")},
        {fr.pro_leave_title(), QStringLiteral("Quitter ce coffre-fort partagé\u00a0?")},
        {fr.pro_setup_url_error(),
         QStringLiteral(
             "Une erreur est survenue. Êtes-vous sûr qu'il s'agit bien d'une URL de serveur Vornalis PRO\u00a0?")},
        {fr.insecure_link_message(),
         QStringLiteral("Vous êtes sur le point d'ouvrir une adresse web contenant des informations sensibles avec un "
                        "protocole non sécurisé. Voulez-vous continuer ?")},
    };
    for (const auto& [shown, expected] : cases) {
        EXPECT_EQ(shown, expected);
    }
}

// Device dates and code expiries: numeric, the whole year, month first in English and day first in
// French, the day of the local time.
TEST(Localization, ShortDatesFollowTheLanguage)
{
    const QLocale before = appLocale();
    const struct {
        DateTime date;
        const char* english;
        const char* french;
    } cases[] = {
        {DateTime::fromParts(2026, 3, 7, 12), "3/7/2026", "07/03/2026"},
        {DateTime::fromParts(2026, 12, 25, 23, 59), "12/25/2026", "25/12/2026"},
        {DateTime::fromParts(2027, 1, 1, 0, 0), "1/1/2027", "01/01/2027"},
    };
    for (const auto& c : cases) {
        setAppLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(shortDateText(c.date), QString::fromLatin1(c.english));
        setAppLocale(QLocale(QLocale::French, QLocale::France));
        EXPECT_EQ(shortDateText(c.date), QString::fromLatin1(c.french));
    }
    setAppLocale(before);
}

TEST(ExceptionMessages, EachClassHasItsSentenceInTheUsersLanguage)
{
    const AppLocalizationsEn en;
    const AppLocalizationsFr fr;
    EXPECT_EQ(translateException(WrongMasterPasswordException(), en), QStringLiteral("Wrong master password."));
    EXPECT_EQ(translateException(WrongMasterPasswordException(), fr), QStringLiteral("Mot de passe maître erroné"));
    EXPECT_EQ(translateException(ProDeviceRevokedException(), en),
              translateException(PersoDeviceRevokedException(), en));
    EXPECT_EQ(translateException(PhysicalTransferBadCode(), fr), QStringLiteral("Code erroné"));
    EXPECT_EQ(translateException(UnknownError(QStringLiteral("whatever")), en), QStringLiteral("An error occured."));
    // A refused address scheme says why, rather than the general sentence.
    EXPECT_EQ(translateException(UnsupportedUrlSchemeException(QStringLiteral("file")), en),
              QStringLiteral("Only web addresses (http or https) can be opened."));
    EXPECT_EQ(translateException(UnsupportedUrlSchemeException(QStringLiteral("javascript")), fr),
              QStringLiteral("Seules les adresses web (http ou https) peuvent être ouvertes."));
    EXPECT_EQ(translateException(ContactMessageDecryptionException(QStringLiteral("Ann")), en),
              QStringLiteral("Some objects sent by Ann could not be decrypted"));
    EXPECT_EQ(translateException(ContactMessageDecryptionException(QStringLiteral("Ann")), fr),
              QStringLiteral("Certains objets envoyés par Ann n'ont pas pu être déchiffrés."));
    // Failures from outside the family, and none at all, read the general sentence.
    EXPECT_EQ(errorSentence(std::make_exception_ptr(std::runtime_error("boom")), fr),
              QStringLiteral("Une erreur est survenue"));
    EXPECT_EQ(errorSentence(nullptr, en), QStringLiteral("An error occured."));
    EXPECT_EQ(errorSentence(std::make_exception_ptr(WrongMasterPasswordException()), en),
              QStringLiteral("Wrong master password."));
}

// Screens and widgets take every text they show from the table: a literal handed to a text, a
// tooltip, an accessible name, a placeholder or a title is a text the French user would read in
// English (icon glyphs and empty texts aside).
TEST(Localization, NoUserVisibleTextIsWrittenOutsideTheTable)
{
    const QDir sources(qEnvironmentVariable("VORNALIS_TEST_DATA") + QStringLiteral("/../../src/gui"));
    ASSERT_TRUE(sources.exists()) << sources.path().toStdString();
    const QRegularExpression visible(QStringLiteral(
        R"re((setText|setToolTip|setAccessibleName|setAccessibleDescription|setPlaceholderText|setWindowTitle|addTab|setTabToolTip|addAction|setTitle|QLabel|QPushButton|QCheckBox|QRadioButton|QMessageBox\w*)\s*\(\s*(?:\w+\s*,\s*)?(QStringLiteral\s*\(\s*"|QLatin1String\s*\(\s*"|tr\s*\(\s*"|u?")([^"]*)")re"));
    const QRegularExpression letters(QStringLiteral("[A-Za-z\u00c0-\u017f]{2,}"));
    QStringList offenders;
    QDirIterator it(sources.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = visible.globalMatch(text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            if (letters.match(match.captured(3)).hasMatch()) {
                offenders.append(QFileInfo(file).fileName() + QStringLiteral(": ") + match.captured(0));
            }
        }
    }
    EXPECT_GT(files, 10);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace vornalis::test
