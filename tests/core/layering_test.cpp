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

// "<file>:<line>: includes <target> (<layer> may not include <layer>)" for every include under
// `sourceRoot` that runs against the order. Quoted includes are resolved next to the including
// file first, then from the source root, as the compiler does.
QStringList findLayerViolations(const QString& sourceRoot)
{
    static const QRegularExpression kInclude(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"));
    const QDir root(sourceRoot);
    QStringList violations;
    QDirIterator files(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString fromRoot = root.relativeFilePath(path);
        const auto layer = layerOf(fromRoot);
        if (!layer) {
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
            const auto targetLayer = layerOf(resolved);
            if (targetLayer && *targetLayer > *layer) {
                violations << QStringLiteral("%1:%2: includes %3 (%4 may not include %5)")
                                  .arg(fromRoot)
                                  .arg(lineNumber)
                                  .arg(target, kLayers[*layer], kLayers[*targetLayer]);
            }
        }
    }
    violations.sort();
    return violations;
}

// Inside gui/, the window is cut by feature: shell/ (the window, navigation, dialogs, toasts),
// kit/ (the shared widgets), l10n/ and theme/ are for everyone; each other folder is one feature,
// which uses those and, of another feature, only its entry header "<feature>/<feature>.h" (what
// the others may open or ask of it), never its insides. The kit, below every feature, uses none.
QStringList findFeatureViolations(const QString& sourceRoot)
{
    static const QRegularExpression kInclude(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"));
    static const QStringList kShared = {QStringLiteral("shell"), QStringLiteral("kit"), QStringLiteral("l10n"),
                                        QStringLiteral("theme")};
    const QDir root(sourceRoot);
    const QString guiRoot = sourceRoot + QStringLiteral("/gui");
    QStringList violations;
    if (!QFileInfo(guiRoot).isDir()) {
        return violations;
    }
    const auto folderOf = [](const QString& fromRoot) -> QString {
        const QStringList parts = fromRoot.split(QLatin1Char('/'));
        return parts.size() > 2 && parts[0] == QStringLiteral("gui") ? parts[1] : QString();
    };
    QDirIterator files(guiRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString fromRoot = root.relativeFilePath(path);
        const QString folder = folderOf(fromRoot);
        if (folder.isEmpty() || (kShared.contains(folder) && folder != QStringLiteral("kit"))) {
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
            const QString targetFolder = folderOf(resolved);
            if (targetFolder.isEmpty() || targetFolder == folder || kShared.contains(targetFolder)) {
                continue;
            }
            const bool entryHeader =
                resolved == QStringLiteral("gui/%1/%1.h").arg(targetFolder) && folder != QStringLiteral("kit");
            if (!entryHeader) {
                violations << QStringLiteral("%1:%2: includes %3 (gui/%4/ may use only shell/, kit/, l10n/, theme/%5)")
                                  .arg(fromRoot)
                                  .arg(lineNumber)
                                  .arg(target, folder,
                                       folder == QStringLiteral("kit") ? QString()
                                                                        : QStringLiteral(" and the entry header of another feature"));
            }
        }
    }
    violations.sort();
    return violations;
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
