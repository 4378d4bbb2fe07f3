// The source folders are layers: each may include only the folders to its left in
//   services <- external_models <- business_to_ui_model <- vornalis_core <- platform_and_web_services
//   <- business_state <- stories <- gui <- app
// so that lower code never depends on what is built on top of it. Inside gui/, the window's own
// folders are kept in one order in the same way (see findWindowOrderViolations):
//   theme/, l10n/ <- kit/ <- shell/ <- the features <- startup/
// and a feature, or the start-up, uses of a feature only its entry header.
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

// Inside gui/, the window's folders are layers of their own, each using only those below it:
//   theme/, l10n/ <- kit/ <- shell/ <- the features <- startup/
// - theme/ (the look) and l10n/ (the texts) are the bottom: each uses no other folder of the window,
//   not even the other one;
// - kit/ holds the widgets that know no window: what they need of it (toasts, the back action) they
//   ask through kit/window_services.h, which the window installs;
// - shell/ is the window: the root view and its navigator, the dialogs, the toasts, the tray;
// - every other folder is one feature; of another feature it uses only the entry header
//   "<feature>/<feature>.h" (what the others may open or use of it), never its insides;
// - startup/, at the top, wires the start-up and routes app links to the features, also through
//   their entry headers only.
const QString kWindowOrder = QStringLiteral("theme/, l10n/ <- kit/ <- shell/ <- the features <- startup/");

enum class WindowLayer { bottom, kit, shell, feature, top };

WindowLayer windowLayerOf(const QString& folder)
{
    if (folder == QStringLiteral("theme") || folder == QStringLiteral("l10n")) {
        return WindowLayer::bottom;
    }
    if (folder == QStringLiteral("kit")) {
        return WindowLayer::kit;
    }
    if (folder == QStringLiteral("shell")) {
        return WindowLayer::shell;
    }
    return folder == QStringLiteral("startup") ? WindowLayer::top : WindowLayer::feature;
}

// What a folder of the window may use besides itself, as a refusal states it.
QString mayUse(const QString& folder)
{
    switch (windowLayerOf(folder)) {
    case WindowLayer::bottom:
        return QStringLiteral("no other folder of gui/");
    case WindowLayer::kit:
        return QStringLiteral("only theme/ and l10n/");
    case WindowLayer::shell:
        return QStringLiteral("only theme/, l10n/ and kit/");
    case WindowLayer::feature:
        return QStringLiteral("only theme/, l10n/, kit/, shell/ and the entry header of another feature");
    case WindowLayer::top:
        return QStringLiteral("only theme/, l10n/, kit/, shell/ and the entry header of each feature");
    }
    return {};
}

// The folder under gui/ that holds a file, or nothing for a file outside gui/ or right in it.
QString guiFolderOf(const QString& fromRoot)
{
    const QStringList parts = fromRoot.split(QLatin1Char('/'));
    return parts.size() > 2 && parts[0] == QStringLiteral("gui") ? parts[1] : QString();
}

// "<file>:<line>: includes <target> (gui/<folder>/ may use <what>; order: <the order>)" for every
// include between two folders of gui/ that runs against the window's order.
QStringList findWindowOrderViolations(const QString& sourceRoot)
{
    const auto inWindow = [](const QString& fromRoot) { return !guiFolderOf(fromRoot).isEmpty(); };
    return visitIncludes(sourceRoot, inWindow, [](const Include& include, QStringList& violations) {
        const QString folder = guiFolderOf(include.fromRoot);
        const QString targetFolder = guiFolderOf(include.resolved);
        if (targetFolder.isEmpty() || targetFolder == folder) {
            return;
        }
        const WindowLayer layer = windowLayerOf(folder);
        const WindowLayer targetLayer = windowLayerOf(targetFolder);
        const bool allowed = targetLayer == WindowLayer::feature
                                 ? layer >= WindowLayer::feature
                                       && include.resolved == QStringLiteral("gui/%1/%1.h").arg(targetFolder)
                                 : targetLayer < layer;
        if (!allowed) {
            violations << QStringLiteral("%1:%2: includes %3 (gui/%4/ may use %5; order: %6)")
                              .arg(include.fromRoot)
                              .arg(include.lineNumber)
                              .arg(include.target, folder, mayUse(folder), kWindowOrder);
        }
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

TEST(Layering, EveryIncludeInsideTheWindowFollowsItsOrder)
{
    const QString sourceRoot = QDir::cleanPath(testData() + QStringLiteral("/../../src"));
    ASSERT_TRUE(QFileInfo::exists(sourceRoot + QStringLiteral("/gui/shell"))) << sourceRoot.toStdString();
    const QStringList violations = findWindowOrderViolations(sourceRoot);
    EXPECT_TRUE(violations.isEmpty()) << violations.join(QLatin1Char('\n')).toStdString();
}

TEST(Layering, TheWindowCheckNamesEachIncludeAgainstTheOrder)
{
    // Each folder of the fixture's window includes what it may (the folders below it, a feature's
    // entry header from a feature or the start-up) and, once per kind, what it may not, in both
    // include forms: theme/ and l10n/ each other or anything above; kit/ the shell or a feature;
    // the shell a feature or the start-up; a feature another's insides or the start-up; the
    // start-up a feature's insides.
    const QStringList violations = findWindowOrderViolations(testData() + QStringLiteral("/layering/src"));
    const QString order = QStringLiteral("; order: theme/, l10n/ <- kit/ <- shell/ <- the features <- startup/)");
    const QString kit = QStringLiteral("(gui/kit/ may use only theme/ and l10n/") + order;
    const QString shell = QStringLiteral("(gui/shell/ may use only theme/, l10n/ and kit/") + order;
    const QString feature = QStringLiteral("(gui/payments/ may use only theme/, l10n/, kit/, shell/ and the entry "
                                           "header of another feature") + order;
    const QStringList expected = {
        QStringLiteral("gui/kit/button.h:2: includes gui/payments/payments.h ") + kit,
        QStringLiteral("gui/kit/button.h:3: includes ../shell/navigator.h ") + kit,
        QStringLiteral("gui/l10n/l10n.cpp:2: includes ../theme/theme.h (gui/l10n/ may use no other folder of gui/")
            + order,
        QStringLiteral("gui/payments/payments_view.cpp:4: includes ../credentials/credential_tile.h ") + feature,
        QStringLiteral("gui/payments/payments_view.cpp:6: includes gui/startup/bootstrap.h ") + feature,
        QStringLiteral("gui/shell/root_view.cpp:4: includes gui/payments/payments.h ") + shell,
        QStringLiteral("gui/shell/root_view.cpp:5: includes gui/startup/bootstrap.h ") + shell,
        QStringLiteral("gui/startup/bootstrap.cpp:7: includes gui/credentials/credential_tile.h (gui/startup/ may use "
                       "only theme/, l10n/, kit/, shell/ and the entry header of each feature")
            + order,
        QStringLiteral("gui/theme/theme.cpp:2: includes gui/kit/button.h (gui/theme/ may use no other folder of gui/")
            + order,
    };
    EXPECT_EQ(violations, expected);
}
