// The source folders are layers: each may include only the folders to its left in
//   services <- external_models <- business_to_ui_model <- vornalis_core <- platform_and_web_services
//   <- business_state <- stories <- gui <- app
// so that lower code never depends on what is built on top of it. Inside gui/, the features of the
// window are kept apart in the same way (see findFeatureViolations).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

const QStringList kLayers = {
    QStringLiteral("business_logic/services/"),
    QStringLiteral("business_logic/external_models/"),
    QStringLiteral("business_to_ui_model/"),
    QStringLiteral("vornalis_core/"),
    QStringLiteral("business_logic/platform_and_web_services/"),
    QStringLiteral("business_logic/business_state/"),
    QStringLiteral("business_logic/stories/"),
    QStringLiteral("gui/"),
    QStringLiteral("app/"),
};

std::optional<int> layerOf(const QString& pathFromRoot)
{
    for (int i = 0; i < kLayers.size(); ++i) {
        if (pathFromRoot.startsWith(kLayers[i])) {
            return i;
        }
    }
    return std::nullopt;
}

// One quoted include of a file under the source root: where it is, what it names, and the file it
// resolves to, next to the including file first, then from the source root, as the compiler does.
struct Include {
    QString fromRoot; // the including file
    int lineNumber;
    QString target;   // as written
    QString resolved; // from the source root
};

// Calls `visit` for every quoted include of the files under `sourceRoot` that `wanted` (given the
// file's path from the root) selects; a file that cannot be read is a violation of its own.
QStringList visitIncludes(const QString& sourceRoot, const std::function<bool(const QString&)>& wanted,
                          const std::function<void(const Include&, QStringList&)>& visit)
{
    static const QRegularExpression kInclude(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"));
    const QDir root(sourceRoot);
    QStringList violations;
    QDirIterator files(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString fromRoot = root.relativeFilePath(path);
        if (!wanted(fromRoot)) {
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            violations << fromRoot + QStringLiteral(": cannot be read");
            continue;
        }
        QTextStream in(&file);
        int lineNumber = 0;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++lineNumber;
            const auto match = kInclude.match(line);
            if (!match.hasMatch()) {
                continue;
            }
            const QString target = match.captured(1);
            const QString besideFile = QFileInfo(path).dir().filePath(target);
            const QString resolved = QFileInfo::exists(besideFile) ? QDir::cleanPath(root.relativeFilePath(besideFile))
                                                                    : QDir::cleanPath(target);
            visit(Include{fromRoot, lineNumber, target, resolved}, violations);
        }
    }
    violations.sort();
    return violations;
}

// "<file>:<line>: includes <target> (<layer> may not include <layer>)" for every include under
// `sourceRoot` that runs against the order.
QStringList findLayerViolations(const QString& sourceRoot)
{
    return visitIncludes(
        sourceRoot, [](const QString& fromRoot) { return layerOf(fromRoot).has_value(); },
        [](const Include& include, QStringList& violations) {
            const int layer = *layerOf(include.fromRoot);
            const auto targetLayer = layerOf(include.resolved);
            if (targetLayer && *targetLayer > layer) {
                violations << QStringLiteral("%1:%2: includes %3 (%4 may not include %5)")
                                  .arg(include.fromRoot)
                                  .arg(include.lineNumber)
                                  .arg(include.target, kLayers[layer], kLayers[*targetLayer]);
            }
        });
}

// Inside gui/, the window is cut by feature: shell/ (the window, navigation, dialogs, toasts),
// kit/ (the shared widgets), l10n/ and theme/ are for everyone; each other folder is one feature,
// which uses those and, of another feature, only its entry header "<feature>/<feature>.h" (what
// the others may open or ask of it), never its insides. The kit, below every feature, uses none.
QString guiFolderOf(const QString& fromRoot)
{
    const QStringList parts = fromRoot.split(QLatin1Char('/'));
    return parts.size() > 2 && parts[0] == QStringLiteral("gui") ? parts[1] : QString();
}

QStringList findFeatureViolations(const QString& sourceRoot)
{
    static const QStringList kShared = {QStringLiteral("shell"), QStringLiteral("kit"), QStringLiteral("l10n"),
                                        QStringLiteral("theme")};
    const auto checked = [](const QString& fromRoot) {
        const QString folder = guiFolderOf(fromRoot);
        return !folder.isEmpty() && (!kShared.contains(folder) || folder == QStringLiteral("kit"));
    };
    return visitIncludes(sourceRoot, checked, [](const Include& include, QStringList& violations) {
        const QString folder = guiFolderOf(include.fromRoot);
        const QString targetFolder = guiFolderOf(include.resolved);
        if (targetFolder.isEmpty() || targetFolder == folder || kShared.contains(targetFolder)) {
            return;
        }
        const bool kit = folder == QStringLiteral("kit");
        if (!kit && include.resolved == QStringLiteral("gui/%1/%1.h").arg(targetFolder)) {
            return;
        }
        violations << QStringLiteral("%1:%2: includes %3 (gui/%4/ may use only shell/, kit/, l10n/, theme/%5)")
                          .arg(include.fromRoot)
                          .arg(include.lineNumber)
                          .arg(include.target, folder,
                               kit ? QString() : QStringLiteral(" and the entry header of another feature"));
    });
}

QString testData() { return QString::fromLocal8Bit(qgetenv("VORNALIS_TEST_DATA")); }

} // namespace

TEST(Layering, EveryIncludeUnderSrcRunsTowardsALowerLayer)
{
    const QString sourceRoot = QDir::cleanPath(testData() + QStringLiteral("/../../src"));
    ASSERT_TRUE(QFileInfo::exists(sourceRoot + QStringLiteral("/business_logic"))) << sourceRoot.toStdString();
    const QStringList violations = findLayerViolations(sourceRoot);
    EXPECT_TRUE(violations.isEmpty()) << violations.join(QLatin1Char('\n')).toStdString();
}

TEST(Layering, TheCheckerNamesTheFileAndLineOfAnUpwardInclude)
{
    // The fixture has one upward include from the root, one relative upward include, and
    // downward includes in both forms that must pass.
    const QStringList violations = findLayerViolations(testData() + QStringLiteral("/layering/src"));
    const QStringList expected = {
        QStringLiteral("business_logic/services/helpers/low.h:4: includes business_logic/business_state/high.h "
                       "(business_logic/services/ may not include business_logic/business_state/)"),
        QStringLiteral("gui/view.cpp:2: includes ../app/main.h (gui/ may not include app/)"),
    };
    EXPECT_EQ(violations, expected);
}

TEST(Layering, AFeatureOfTheWindowUsesOnlyTheSharedFoldersAndTheEntryHeadersOfOthers)
{
    const QString sourceRoot = QDir::cleanPath(testData() + QStringLiteral("/../../src"));
    ASSERT_TRUE(QFileInfo::exists(sourceRoot + QStringLiteral("/gui/shell"))) << sourceRoot.toStdString();
    const QStringList violations = findFeatureViolations(sourceRoot);
    EXPECT_TRUE(violations.isEmpty()) << violations.join(QLatin1Char('\n')).toStdString();
}

TEST(Layering, TheFeatureCheckNamesAnIncludeOfAnotherFeaturesInsidesAndKitIncludesOfFeatures)
{
    // One feature includes another's inner header (refused) and its entry header (allowed), the
    // kit and the shell (allowed), in both include forms; the kit includes a feature's entry header
    // (refused: the kit is below every feature).
    const QStringList violations = findFeatureViolations(testData() + QStringLiteral("/layering/src"));
    const QStringList expected = {
        QStringLiteral("gui/kit/button.h:2: includes gui/payments/payments.h (gui/kit/ may use only shell/, kit/, "
                       "l10n/, theme/)"),
        QStringLiteral("gui/payments/payments_view.cpp:4: includes ../credentials/credential_tile.h (gui/payments/ may "
                       "use only shell/, kit/, l10n/, theme/ and the entry header of another feature)"),
    };
    EXPECT_EQ(violations, expected);
}
