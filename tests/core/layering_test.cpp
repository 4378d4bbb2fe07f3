// The source folders are layers: each may include only the folders to its left in
//   services <- external_models <- business_to_ui_model <- vornalis_core <- platform_and_web_services
//   <- business_state <- stories <- gui <- app
// so that lower code never depends on what is built on top of it.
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
