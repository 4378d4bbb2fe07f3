// The source folders are layers: each may include only the folders to its left in
//   services <- external_models <- business_to_ui_model <- vornalis_core <- platform_and_web_services
//   <- business_state <- stories <- gui <- app
// so that lower code never depends on what is built on top of it. Inside gui/, the window's own
// folders are kept in one order in the same way, with the program's main on top (see
// findWindowOrderViolations):
//   theme/, l10n/ <- kit/ <- shell/ <- the features <- startup/ <- app/
// a feature, the start-up or the main uses of a feature only its entry header, which includes
// none of its feature's other headers, no features include one another in a loop (two of them or
// more), and above the shell the window is reached through the shell's functions only.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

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
    QString target; // as written
    QString resolved; // from the source root
};

// Calls `visit` with every line (numbered from 1) of the files under `sourceRoot` that `wanted`
// (given the file's path from the root) selects; a file that cannot be read is a violation of its
// own.
QStringList visitLines(const QString& sourceRoot, const std::function<bool(const QString&)>& wanted,
                       const std::function<void(const QString& path, const QString& fromRoot, int lineNumber,
                                                const QString& line, QStringList&)>& visit)
{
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
        for (int lineNumber = 1; !in.atEnd(); ++lineNumber) {
            visit(path, fromRoot, lineNumber, in.readLine(), violations);
        }
    }
    violations.sort();
    return violations;
}

// Calls `visit` for every quoted include of the files under `sourceRoot` that `wanted` selects.
QStringList visitIncludes(const QString& sourceRoot, const std::function<bool(const QString&)>& wanted,
                          const std::function<void(const Include&, QStringList&)>& visit)
{
    static const QRegularExpression kInclude(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"));
    const QDir root(sourceRoot);
    return visitLines(sourceRoot, wanted,
                      [&](const QString& path, const QString& fromRoot, int lineNumber, const QString& line,
                          QStringList& violations) {
                          const auto match = kInclude.match(line);
                          if (!match.hasMatch()) {
                              return;
                          }
                          const QString target = match.captured(1);
                          const QString besideFile = QFileInfo(path).dir().filePath(target);
                          const QString resolved = QFileInfo::exists(besideFile)
                              ? QDir::cleanPath(root.relativeFilePath(besideFile))
                              : QDir::cleanPath(target);
                          visit(Include{fromRoot, lineNumber, target, resolved}, violations);
                      });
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

// Inside gui/, the window's folders are layers of their own, each using only those below it, and
// the program's main (app/) stands on top of them:
//   theme/, l10n/ <- kit/ <- shell/ <- the features <- startup/ <- app/
// - theme/ (the look) and l10n/ (the texts) are the bottom: each uses no other folder of the window,
//   not even the other one;
// - kit/ holds the widgets that know no window: what they need of it (toasts, the back action) they
//   ask through kit/window_services.h, which the window installs;
// - shell/ is the window: the root view and its navigator, the dialogs, the toasts, the tray;
// - every other folder is one feature; of another feature it uses only the entry header
//   "<feature>/<feature>.h" (what the others may open or use of it), never its insides;
// - startup/ wires the start-up and routes app links to the features, also through their entry
//   headers only;
// - app/ makes the window and runs the start-up: it may use the whole window as startup/ may, and
//   startup/ itself.
const QString kWindowOrder = QStringLiteral("theme/, l10n/ <- kit/ <- shell/ <- the features <- startup/ <- app/");

enum class WindowLayer { bottom, kit, shell, feature, top, app };

// The folder of the window that holds a file ("gui/kit", "app"), or nothing for a file outside the
// window or right in gui/.
QString windowFolderOf(const QString& fromRoot)
{
    const QStringList parts = fromRoot.split(QLatin1Char('/'));
    if (parts.size() > 1 && parts[0] == QStringLiteral("app")) {
        return parts[0];
    }
    return parts.size() > 2 && parts[0] == QStringLiteral("gui") ? parts[0] + QLatin1Char('/') + parts[1] : QString();
}

WindowLayer windowLayerOf(const QString& folder)
{
    if (folder == QStringLiteral("app")) {
        return WindowLayer::app;
    }
    if (folder == QStringLiteral("gui/theme") || folder == QStringLiteral("gui/l10n")) {
        return WindowLayer::bottom;
    }
    if (folder == QStringLiteral("gui/kit")) {
        return WindowLayer::kit;
    }
    if (folder == QStringLiteral("gui/shell")) {
        return WindowLayer::shell;
    }
    return folder == QStringLiteral("gui/startup") ? WindowLayer::top : WindowLayer::feature;
}

bool isFeature(const QString& folder) { return !folder.isEmpty() && windowLayerOf(folder) == WindowLayer::feature; }

// The entry header of a feature: "gui/payments" -> "gui/payments/payments.h".
QString entryHeaderOf(const QString& feature)
{
    return feature + QLatin1Char('/') + feature.section(QLatin1Char('/'), -1) + QStringLiteral(".h");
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
    case WindowLayer::app:
        return QStringLiteral("only theme/, l10n/, kit/, shell/, startup/ and the entry header of each feature");
    }
    return {};
}

const auto inWindow = [](const QString& fromRoot) { return !windowFolderOf(fromRoot).isEmpty(); };

// "<file>:<line>: includes <target> (<folder>/ may use <what>; order: <the order>)" for every
// include between two folders of the window that runs against its order.
QStringList findWindowOrderViolations(const QString& sourceRoot)
{
    return visitIncludes(sourceRoot, inWindow, [](const Include& include, QStringList& violations) {
        const QString folder = windowFolderOf(include.fromRoot);
        const QString targetFolder = windowFolderOf(include.resolved);
        if (targetFolder.isEmpty() || targetFolder == folder) {
            return;
        }
        const WindowLayer layer = windowLayerOf(folder);
        const WindowLayer targetLayer = windowLayerOf(targetFolder);
        const bool allowed = targetLayer == WindowLayer::feature
            ? layer >= WindowLayer::feature && include.resolved == entryHeaderOf(targetFolder)
            : targetLayer < layer;
        if (!allowed) {
            violations << QStringLiteral("%1:%2: includes %3 (%4/ may use %5; order: %6)")
                              .arg(include.fromRoot)
                              .arg(include.lineNumber)
                              .arg(include.target, folder, mayUse(folder), kWindowOrder);
        }
    });
}

// "<file>:<line>: includes <target> (...)" for every include of an entry header that names another
// header of its own feature: an entry header declares what its feature offers, so that the feature
// changes its insides without touching its users.
QStringList findEntryHeadersWithInsides(const QString& sourceRoot)
{
    const auto isEntryHeader = [](const QString& fromRoot) {
        const QString folder = windowFolderOf(fromRoot);
        return isFeature(folder) && fromRoot == entryHeaderOf(folder);
    };
    return visitIncludes(sourceRoot, isEntryHeader, [](const Include& include, QStringList& violations) {
        if (windowFolderOf(include.resolved) == windowFolderOf(include.fromRoot)) {
            violations << QStringLiteral("%1:%2: includes %3 (an entry header declares what its feature offers "
                                         "and includes none of the feature's other headers)")
                              .arg(include.fromRoot)
                              .arg(include.lineNumber)
                              .arg(include.target);
        }
    });
}

// Every loop of features that include one another, entry header or not, named by its features
// and the first include (by file and line) of each step:
//   "gui/<a>/ and gui/<b>/ include each other: <file>:<line> includes <target>; <file>:<line> includes
//   <target>"
//   "gui/<a>/, gui/<b>/ and gui/<c>/ include one another in a loop: <file>:<line> includes <target>; ..."
// Features in a loop are one knot however long the loop: a change of any of them reaches the others.
// Each feature in a loop brings the shortest loop through it, started at its first feature by name,
// so a tree with no loop gives nothing and one loop is named once.
QStringList findFeatureLoops(const QString& sourceRoot)
{
    struct Where {
        QString file;
        int line;
        QString target;
        bool operator<(const Where& other) const { return std::tie(file, line) < std::tie(other.file, other.line); }
    };
    // from -> to -> the first include that makes the step
    std::map<QString, std::map<QString, Where>> steps;
    const QStringList unreadable = visitIncludes(sourceRoot, inWindow, [&](const Include& include, QStringList&) {
        const QString from = windowFolderOf(include.fromRoot);
        const QString to = windowFolderOf(include.resolved);
        if (!isFeature(from) || !isFeature(to) || from == to) {
            return;
        }
        const Where where{include.fromRoot, include.lineNumber, include.resolved};
        const auto [known, inserted] = steps[from].try_emplace(to, where);
        if (!inserted && where < known->second) {
            known->second = where;
        }
    });
    // The shortest way from `start` back to itself, features in order (empty when there is none);
    // breadth first, the next features by name, so that the answer does not depend on the files' order.
    const auto shortestLoopThrough = [&](const QString& start) {
        std::map<QString, QString> cameFrom;
        QStringList next{start};
        for (qsizetype i = 0; i < next.size(); ++i) {
            const auto out = steps.find(next[i]);
            if (out == steps.end()) {
                continue;
            }
            for (const auto& [to, where] : out->second) {
                if (to == start) {
                    QStringList loop{next[i]};
                    while (loop.first() != start) {
                        loop.prepend(cameFrom.at(loop.first()));
                    }
                    return loop;
                }
                if (cameFrom.try_emplace(to, next[i]).second) {
                    next << to;
                }
            }
        }
        return QStringList();
    };
    QStringList loops = unreadable;
    std::set<QStringList> named;
    for (const auto& [start, out] : steps) {
        QStringList loop = shortestLoopThrough(start);
        if (loop.isEmpty()) {
            continue;
        }
        // Started at its first feature by name, so that each feature of one loop names it alike.
        const auto first = std::min_element(loop.begin(), loop.end());
        std::rotate(loop.begin(), first, loop.end());
        if (!named.insert(loop).second) {
            continue;
        }
        QStringList folders;
        QStringList includes;
        for (qsizetype i = 0; i < loop.size(); ++i) {
            const Where& where = steps.at(loop[i]).at(loop[(i + 1) % loop.size()]);
            folders << loop[i] + QLatin1Char('/');
            includes << QStringLiteral("%1:%2 includes %3").arg(where.file).arg(where.line).arg(where.target);
        }
        const QString last = folders.takeLast();
        loops << (loop.size() == 2 ? QStringLiteral("%1 and %2 include each other: %3")
                                   : QStringLiteral("%1 and %2 include one another in a loop: %3"))
                     .arg(folders.join(QStringLiteral(", ")), last, includes.join(QStringLiteral("; ")));
    }
    loops.sort();
    return loops;
}

// "<file>:<line>: uses <call> (...)" for every use, in a feature, the start-up or the main, of the
// root view itself or of the kit's window services: above the shell the window is reached one way,
// through the shell's functions (windowNavigator, navigateTo, showInWindow, screenOf), and kit/
// reaches it through windowServices(), so that a change of how the window is reached has one place
// to go.
QStringList findWindowReachedOtherwise(const QString& sourceRoot)
{
    static const QRegularExpression kOtherWay(QStringLiteral(R"(\b(RootView::instance|windowServices)\s*\()"));
    const auto aboveTheShell = [](const QString& fromRoot) {
        const QString folder = windowFolderOf(fromRoot);
        return !folder.isEmpty() && windowLayerOf(folder) >= WindowLayer::feature;
    };
    return visitLines(
        sourceRoot, aboveTheShell,
        [](const QString&, const QString& fromRoot, int lineNumber, const QString& line, QStringList& violations) {
            const QString code = line.section(QStringLiteral("//"), 0, 0);
            const QRegularExpressionMatch match = kOtherWay.match(code);
            if (match.hasMatch()) {
                violations << QStringLiteral("%1:%2: uses %3() (%4/ reaches the window through the "
                                             "shell's functions: windowNavigator, navigateTo, "
                                             "showInWindow, screenOf)")
                                  .arg(fromRoot)
                                  .arg(lineNumber)
                                  .arg(match.captured(1), windowFolderOf(fromRoot));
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
    // entry header from a feature, the start-up or the main) and, once per kind, what it may not, in
    // both include forms: theme/ and l10n/ each other or anything above; kit/ the shell or a
    // feature; the shell a feature or the start-up; a feature another's insides or the start-up;
    // the start-up and the main a feature's insides.
    const QStringList violations = findWindowOrderViolations(testData() + QStringLiteral("/layering/src"));
    const QString order =
        QStringLiteral("; order: theme/, l10n/ <- kit/ <- shell/ <- the features <- startup/ <- app/)");
    const QString kit = QStringLiteral("(gui/kit/ may use only theme/ and l10n/") + order;
    const QString shell = QStringLiteral("(gui/shell/ may use only theme/, l10n/ and kit/") + order;
    const QString feature = QStringLiteral("(gui/payments/ may use only theme/, l10n/, kit/, shell/ and the entry "
                                           "header of another feature")
        + order;
    const QStringList expected = {
        QStringLiteral("app/main.cpp:5: includes gui/credentials/credential_tile.h (app/ may use only theme/, l10n/, "
                       "kit/, shell/, startup/ and the entry header of each feature")
            + order,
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

TEST(Layering, NoEntryHeaderIncludesTheInsidesOfItsFeatureAndNoFeaturesIncludeOneAnotherInALoop)
{
    const QString sourceRoot = QDir::cleanPath(testData() + QStringLiteral("/../../src"));
    ASSERT_TRUE(QFileInfo::exists(sourceRoot + QStringLiteral("/gui/vaults/vaults.h"))) << sourceRoot.toStdString();
    const QStringList insides = findEntryHeadersWithInsides(sourceRoot);
    EXPECT_TRUE(insides.isEmpty()) << insides.join(QLatin1Char('\n')).toStdString();
    const QStringList loops = findFeatureLoops(sourceRoot);
    EXPECT_TRUE(loops.isEmpty()) << loops.join(QLatin1Char('\n')).toStdString();
}

TEST(Layering, TheChecksNameAnEntryHeaderWithInsidesAndEachLoopOfFeatures)
{
    // In the fixture, the credentials' entry header includes their tile; the credentials' tile
    // includes the payments' entry header while the payments' view includes the credentials'
    // tile (then their entry header): a pair, named once with the first include each way. The
    // devices include the organisation, which includes the settings, which include the devices
    // (and the payments, outside the loop): a loop of three, named once whichever feature it is
    // found from, in the order of its includes. The contacts include the payments' entry header and
    // the payments nothing of the contacts: no loop; the start-up and the main include features
    // without making loops.
    const QString fixture = testData() + QStringLiteral("/layering/src");
    EXPECT_EQ(findEntryHeadersWithInsides(fixture),
              QStringList{QStringLiteral("gui/credentials/credentials.h:2: includes gui/credentials/credential_tile.h "
                                         "(an entry header declares what its feature offers and includes none of the "
                                         "feature's other headers)")});
    EXPECT_EQ(
        findFeatureLoops(fixture),
        (QStringList{QStringLiteral("gui/credentials/ and gui/payments/ include each other: "
                                    "gui/credentials/credential_tile.h:2 includes gui/payments/payments.h; "
                                    "gui/payments/payments_view.cpp:4 includes gui/credentials/credential_tile.h"),
                     QStringLiteral("gui/devices/, gui/organisation/ and gui/settings/ include one another in a "
                                    "loop: gui/devices/device_list.cpp:2 includes gui/organisation/organisation.h; "
                                    "gui/organisation/org_setup.cpp:1 includes gui/settings/settings.h; "
                                    "gui/settings/settings_screen.cpp:2 includes gui/devices/devices.h")}));
}

TEST(Layering, AboveTheShellTheWindowIsReachedThroughTheShellsFunctions)
{
    const QString sourceRoot = QDir::cleanPath(testData() + QStringLiteral("/../../src"));
    ASSERT_TRUE(QFileInfo::exists(sourceRoot + QStringLiteral("/gui/shell/root_view.h"))) << sourceRoot.toStdString();
    const QStringList violations = findWindowReachedOtherwise(sourceRoot);
    EXPECT_TRUE(violations.isEmpty()) << violations.join(QLatin1Char('\n')).toStdString();

    // The fixture's feature reaches the window both other ways (a commented use does not count);
    // its shell uses the root view and its kit the window services, as they may.
    const QString fixture = testData() + QStringLiteral("/layering/src");
    const QString why = QStringLiteral("() (gui/payments/ reaches the window through the shell's functions: "
                                       "windowNavigator, navigateTo, showInWindow, screenOf)");
    EXPECT_EQ(findWindowReachedOtherwise(fixture),
              (QStringList{QStringLiteral("gui/payments/payments_view.cpp:8: uses RootView::instance") + why,
                           QStringLiteral("gui/payments/payments_view.cpp:9: uses windowServices") + why}));
}
