// Every failure class of the application's family has a sentence of its own, in English and French.
// The classes are read from their declarations under src/, as the layering test reads includes, so
// that a class added anywhere without its sentence fails here instead of reaching the user as the
// general "An error occured.".
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/neighbours/import_export_services.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vornalis::test {
namespace {

// The declarations found in the sources: each class with the classes it derives from, and whether
// it was written out by hand (its className() is then a literal of its own, which must match).
struct Declarations {
    QHash<QString, QStringList> bases;
    QSet<QString> handWritten;
    QSet<QString> spelledOut; // hand-written classes whose file holds their name as a literal
};

// A base as written ("public ::vornalis::UserException") reduced to its bare name.
QString bareName(QString base)
{
    base.remove(QRegularExpression(QStringLiteral(R"(<.*>)")));
    base.remove(QRegularExpression(QStringLiteral(R"(\b(public|protected|private|virtual)\b)")));
    base = base.trimmed();
    const qsizetype scope = base.lastIndexOf(QStringLiteral("::"));
    return scope < 0 ? base : base.mid(scope + 2);
}

void readDeclarations(const QString& source, Declarations& found)
{
    // Comments may name classes; only code declares them.
    QString code = source;
    code.remove(QRegularExpression(QStringLiteral(R"(//[^\n]*)")));
    code.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption));
    static const QRegularExpression kSimple(
        QStringLiteral(R"(^(?!\s*#).*\bVORNALIS_SIMPLE_EXCEPTION\s*\(\s*(\w+)\s*,\s*([\w:]+)\s*\))"),
        QRegularExpression::MultilineOption);
    for (auto it = kSimple.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        found.bases[match.captured(1)] = {bareName(match.captured(2))};
    }
    static const QRegularExpression kClass(
        QStringLiteral(R"(\b(?:class|struct)\s+(\w+)(?:\s+final)?\s*:\s*([^{;()]+)\{)"));
    for (auto it = kClass.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        QStringList bases;
        for (const QString& base : match.captured(2).split(QLatin1Char(','))) {
            bases.append(bareName(base));
        }
        found.bases[match.captured(1)] = bases;
        found.handWritten.insert(match.captured(1));
        if (source.contains(QLatin1Char('"') + match.captured(1) + QLatin1Char('"'))) {
            found.spelledOut.insert(match.captured(1));
        }
    }
}

// The concrete classes of the family: every class below VornalisException that no other class
// derives from (the branches and any intermediate base are not failures of their own).
QStringList concreteClasses(const Declarations& found)
{
    QSet<QString> family{QStringLiteral("VornalisException")};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = found.bases.cbegin(); it != found.bases.cend(); ++it) {
            if (family.contains(it.key())) {
                continue;
            }
            for (const QString& base : it.value()) {
                if (family.contains(base)) {
                    family.insert(it.key());
                    grew = true;
                    break;
                }
            }
        }
    }
    QSet<QString> derivedFrom;
    for (auto it = found.bases.cbegin(); it != found.bases.cend(); ++it) {
        if (family.contains(it.key())) {
            for (const QString& base : it.value()) {
                derivedFrom.insert(base);
            }
        }
    }
    QStringList concrete;
    for (const QString& name : family) {
        if (!derivedFrom.contains(name)) {
            concrete.append(name);
        }
    }
    concrete.sort();
    return concrete;
}

// The written-out concrete classes whose name never appears as a literal beside them: their
// className() gives another name, under which no sentence would be found.
QStringList misnamedClasses(const Declarations& found)
{
    QStringList misnamed;
    for (const QString& name : concreteClasses(found)) {
        if (found.handWritten.contains(name) && !found.spelledOut.contains(name)) {
            misnamed.append(name);
        }
    }
    return misnamed;
}

Declarations declarationsUnder(const QString& root)
{
    Declarations found;
    QDirIterator files(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        readDeclarations(QString::fromUtf8(file.readAll()), found);
    }
    return found;
}

QStringList namesMissingFrom(const QStringList& a, const QStringList& b)
{
    QStringList out;
    for (const QString& name : a) {
        if (!b.contains(name)) {
            out.append(name);
        }
    }
    return out;
}

TEST(ExceptionSentences, EveryClassOfTheFamilyDeclaredInTheSourcesHasItsOwnSentence)
{
    const QString sourceRoot =
        QDir::cleanPath(qEnvironmentVariable("VORNALIS_TEST_DATA") + QStringLiteral("/../../src"));
    ASSERT_TRUE(QDir(sourceRoot + QStringLiteral("/business_logic/services/exceptions")).exists())
        << sourceRoot.toStdString();
    const Declarations found = declarationsUnder(sourceRoot);
    const QStringList declared = concreteClasses(found);
    // Classes declared in the family's own header and elsewhere are all seen.
    for (const char* known : {"WrongMasterPasswordException", "HttpTransportException", "MissingServiceException",
                              "ExportNotAllowedException", "UnknownError"}) {
        EXPECT_TRUE(declared.contains(QString::fromLatin1(known))) << known;
    }
    EXPECT_FALSE(declared.contains(QStringLiteral("UserException")));
    const QStringList withSentence = exceptionClassesWithSentence();
    const auto listed = [](const QStringList& names) { return names.join(QStringLiteral(", ")).toStdString(); };
    EXPECT_EQ(listed(namesMissingFrom(declared, withSentence)), "") << "classes without a sentence";
    EXPECT_EQ(listed(namesMissingFrom(withSentence, declared)), "") << "sentences for classes that do not exist";
    // The table is looked up by the name a failure gives itself: a written-out class must give its own.
    EXPECT_EQ(listed(misnamedClasses(found)), "");
}

TEST(ExceptionSentences, TheReaderFindsEveryWayAClassJoinsTheFamilyAndNothingElse)
{
    Declarations found;
    readDeclarations(QStringLiteral(R"(
#define VORNALIS_SIMPLE_EXCEPTION(Name, Base) class Name final : public Base { }
// VORNALIS_SIMPLE_EXCEPTION(InAComment, UserException);
VORNALIS_SIMPLE_EXCEPTION(PlainFailure, UserException);
    VORNALIS_SIMPLE_EXCEPTION( IndentedFailure , ::vornalis::ProgrammingError );
class Written final
    : public ProgrammingError {
    QString className() const override { return QStringLiteral("Written"); }
};
class Intermediate : public UserException {
};
struct Leaf final : public Intermediate, public Mixin<int> { QString className() const { return "Leaf"; } };
class Misnamed final : public UserException { QString className() const { return QStringLiteral("Other"); } };
class Unrelated final : public std::exception {};
class Widget : public QWidget { Q_OBJECT };
)"),
                     found);
    found.bases[QStringLiteral("UserException")] = {QStringLiteral("VornalisException")};
    found.bases[QStringLiteral("ProgrammingError")] = {QStringLiteral("VornalisException")};
    EXPECT_EQ(concreteClasses(found),
              (QStringList{QStringLiteral("IndentedFailure"), QStringLiteral("Leaf"), QStringLiteral("Misnamed"),
                           QStringLiteral("PlainFailure"), QStringLiteral("Written")}));
    EXPECT_EQ(misnamedClasses(found), QStringList{QStringLiteral("Misnamed")});
}

// The classes that had no sentence: each says what happened, in both languages.
TEST(ExceptionSentences, FailuresThatReadTheGeneralSentenceNowSayWhatHappened)
{
    const AppLocalizationsEn en;
    const AppLocalizationsFr fr;
    struct Case {
        std::function<std::exception_ptr()> make;
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {[] { return std::make_exception_ptr(DeviceKeyUnavailableException()); },
         "The key of this device for this PRO vault cannot be read. Please contact our support.",
         "La clé de cet appareil pour ce coffre-fort PRO ne peut pas être lue. Veuillez contacter notre support."},
        {[] { return std::make_exception_ptr(SharedVaultUnavailableException(QStringLiteral("unreadable copy"))); },
         "The local copy of this shared vault cannot be read.",
         "La copie locale de ce coffre-fort partagé ne peut pas être lue."},
        {[] { return std::make_exception_ptr(InvalidSharedVaultElementIdException()); },
         "An element of this shared vault has an identifier that cannot be used.",
         "Un élément de ce coffre-fort partagé a un identifiant inutilisable."},
        {[] { return std::make_exception_ptr(MoveFolderIntoItselfException()); },
         "Cannot move a folder into itself or one of its sub-folders.",
         "Impossible de déplacer un dossier dans lui-même ou dans l'un de ses sous-dossiers."},
        {[] { return std::make_exception_ptr(InsecureServerAddressException()); },
         "PRO servers are reached over https only.", "Les serveurs PRO ne sont joignables qu'en https."},
        {[] { return std::make_exception_ptr(ExportNotAllowedException()); },
         "You are not authorized to export the data. Contact your administrator.",
         "Vous n’êtes pas autorisés à exporter les données. Contactez votre administrateur."},
        {[] { return std::make_exception_ptr(MissingServiceException("vornalis::VornalisApi")); },
         "A part of the application is missing. Please contact our support.",
         "Une partie de l'application est manquante. Veuillez contacter notre support."},
        {[] { return std::make_exception_ptr(OnceOnlyValueException()); },
         "The application did not start correctly. Please restart it.",
         "L'application n'a pas démarré correctement. Veuillez la redémarrer."},
    };
    for (const Case& c : cases) {
        const std::exception_ptr failure = c.make();
        EXPECT_EQ(errorSentence(failure, en), QString::fromUtf8(c.english));
        EXPECT_EQ(errorSentence(failure, fr), QString::fromUtf8(c.french));
    }
    // From outside the family, the general sentence stays.
    EXPECT_EQ(errorSentence(std::make_exception_ptr(std::logic_error("outside")), en),
              QStringLiteral("An error occured."));
    EXPECT_EQ(errorSentence(std::make_exception_ptr(std::logic_error("outside")), fr),
              QStringLiteral("Une erreur est survenue"));
}

} // namespace
} // namespace vornalis::test
