// The window reopens where it was closed: its size and place (and whether it was maximised) go to
// the settings store, owner-only like every setting, and come back on the next start; a stored
// value that is malformed or off every screen of today never loses the window.
#include "gui_fixture.h"

#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "gui/shell/window_placement.h"
#include "gui/vaults/vault_list_screen.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

// The four numbers stand or fall together: one that is missing, of the wrong type or out of range
// makes the whole placement unreadable. The maximised flag is softer, since a missing or
// non-boolean value reads as false and the geometry is kept.
TEST(WindowPlacementTest, AStoredPlacementIsReadOnlyWhenItIsWhole)
{
    struct Case {
        const char* stored;
        std::optional<WindowPlacement> read;
    };
    // A negative x is valid, as a screen can lie left of the primary one, while a zero or negative
    // width is not. Neither the text "10" nor the fraction 10.5 is converted, and 99999999999 does
    // not fit a 32-bit int. Valid JSON that is not an object gives no placement either.
    const QList<Case> cases = {
        {R"({"x":10,"y":20,"width":700,"height":500,"maximized":false})",
         WindowPlacement{QRect(10, 20, 700, 500), false}},
        {R"({"x":-1200,"y":0,"width":1000,"height":700,"maximized":true})",
         WindowPlacement{QRect(-1200, 0, 1000, 700), true}},
        {R"({"x":10,"y":20,"width":700,"height":500})", WindowPlacement{QRect(10, 20, 700, 500), false}},
        {R"({"x":10,"y":20,"width":700,"height":500,"maximized":"yes"})",
         WindowPlacement{QRect(10, 20, 700, 500), false}},
        {R"({"x":10,"y":20,"width":0,"height":500})", std::nullopt},
        {R"({"x":10,"y":20,"width":-5,"height":500})", std::nullopt},
        {R"({"x":10,"y":20,"width":700})", std::nullopt},
        {R"({"x":"10","y":20,"width":700,"height":500})", std::nullopt},
        {R"({"x":10.5,"y":20,"width":700,"height":500})", std::nullopt},
        {R"({"x":10,"y":20,"width":99999999999,"height":500})", std::nullopt},
        {R"([10,20,700,500])", std::nullopt},
        {R"("10,20,700,500")", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowPlacementFromJson(json::parse(QByteArray(c.stored))), c.read) << c.stored;
    }
    // The round trip uses a negative x and a true flag, so losing the sign or falling back to the
    // default flag would show.
    const WindowPlacement placement{QRect(-30, 40, 900, 650), true};
    EXPECT_EQ(windowPlacementFromJson(windowPlacementToJson(placement)), placement);
}

TEST(WindowPlacementTest, APlacementIsBroughtBackOntoTheScreensOfToday)
{
    // Side by side: the first screen covers x from 0 to 1919 and the second starts at 1920.
    const QList<QRect> twoScreens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QSize minimum(640, 480);
    struct Case {
        const char* what;
        QRect wanted;
        QList<QRect> screens;
        QRect fitted;
    };
    // The window from x 1800 to 2599 has 120 columns on the first screen and 680 on the second, so
    // it moves to the second one's left edge, 1920. The one at x 4000 touches no screen and goes
    // to the first, pushed against its right edge: 1920 - 900 = 1020, its y unchanged. With an
    // empty screen list the wanted rectangle comes back as it was.
    const QList<Case> cases = {
        {"inside the first screen", QRect(100, 80, 1000, 700), twoScreens, QRect(100, 80, 1000, 700)},
        {"inside the second screen", QRect(2000, 100, 900, 600), twoScreens, QRect(2000, 100, 900, 600)},
        {"across both: on the one it overlaps most", QRect(1800, 50, 800, 600), twoScreens, QRect(1920, 50, 800, 600)},
        {"on a screen unplugged since", QRect(4000, 100, 900, 600), twoScreens, QRect(1020, 100, 900, 600)},
        {"larger than the screen", QRect(0, 0, 3000, 2000), {QRect(0, 0, 1366, 768)}, QRect(0, 0, 1366, 768)},
        {"smaller than the smallest window", QRect(10, 10, 100, 80), twoScreens, QRect(10, 10, 640, 480)},
        {"above the top edge", QRect(200, -500, 800, 600), twoScreens, QRect(200, 0, 800, 600)},
        {"no screen known", QRect(5, 6, 700, 500), {}, QRect(5, 6, 700, 500)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitToScreens(c.wanted, c.screens, minimum), c.fitted) << c.what;
    }
}

TEST(WindowPlacementTest, TheFirstWindowIsCentredFrameIncludedAndNoLargerThanItsScreen)
{
    // Margins are left, top, right, bottom, so the frame adds 8 to the width and 36 to the height:
    // 1000x720 becomes 1008x756 outside.
    const QMargins frame(4, 32, 4, 4);
    const QSize preferred(1000, 720);
    const QSize minimum(640, 480);
    struct Case {
        const char* what;
        QRect screen;
        QSize preferred;
        QRect outer;
    };
    // The expected rectangles include the frame. On 1280x800, x is (1280 - 1008) / 2 = 136 and y
    // is (800 - 756) / 2 = 22. Under the panel, the 297 spare rows halve to 148, rounded down, and
    // 27 + 148 = 175. On 600x400 the minimum wins over the screen: 648x516, placed at the corner
    // rather than centred at negative coordinates.
    const QList<Case> cases = {
        {"800x600: shrunk to the screen with its frame", QRect(0, 0, 800, 600), preferred, QRect(0, 0, 800, 600)},
        {"1280x800: its own size, centred", QRect(0, 0, 1280, 800), preferred, QRect(136, 22, 1008, 756)},
        {"under a panel at the top", QRect(0, 27, 1920, 1053), preferred, QRect(456, 175, 1008, 756)},
        {"on a screen right of another", QRect(1920, 0, 1280, 1024), preferred, QRect(2056, 134, 1008, 756)},
        {"a smaller preferred size", QRect(0, 0, 1280, 800), QSize(700, 500), QRect(286, 132, 708, 536)},
        {"a screen smaller than the smallest window: from its top left corner", QRect(0, 0, 600, 400), preferred,
         QRect(0, 0, 648, 516)},
    };
    for (const Case& c : cases) {
        const QRect outer = firstWindowFrame(c.screen, c.preferred, frame, minimum);
        EXPECT_EQ(outer, c.outer) << c.what;
        // The minimum applies to the window without its frame, so the margins come off before
        // comparing; the 600x400 case lands exactly on 640x480.
        EXPECT_TRUE(outer.size().shrunkBy(frame).width() >= minimum.width()
                    && outer.size().shrunkBy(frame).height() >= minimum.height())
            << c.what;
    }
}

TEST(WindowPlacementTest, ARestoredWindowKeepsItsTitleBarOnTheScreen)
{
    const QMargins frame(4, 32, 4, 4);
    const QSize minimum(640, 480);
    const QList<QRect> screen800 = {QRect(0, 0, 800, 600)};
    const QList<QRect> underPanel = {QRect(0, 27, 1920, 1053)};
    struct Case {
        const char* what;
        QRect stored;
        QList<QRect> screens;
        QMargins frame;
        QRect restored;
    };
    // Stored and restored rectangles both leave the frame out. At the corner of 800x600 the window
    // moves to (4, 32) and shrinks to 792x564, which leaves room for the margins on every side.
    // Under the panel the top becomes 27 + 32 = 59.
    const QList<Case> cases = {
        {"where the user left it", QRect(100, 30, 700, 500), screen800, frame, QRect(100, 30, 700, 500)},
        {"stored at the screen's corner, its title bar above it", QRect(0, 0, 800, 600), screen800, frame,
         QRect(4, 32, 792, 564)},
        {"stored at the top of the area under a panel", QRect(300, 27, 1000, 720), underPanel, frame,
         QRect(300, 59, 1000, 720)},
        {"stored above the screen", QRect(200, -300, 900, 700), underPanel, frame, QRect(200, 59, 900, 700)},
        {"no window manager: no frame to make room for", QRect(0, 0, 800, 600), screen800, QMargins(),
         QRect(0, 0, 800, 600)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restoredGeometry(c.stored, c.screens, c.frame, minimum), c.restored) << c.what;
    }
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need the application
// get a suite name of their own.
class WindowPlacementGuiTest : public GuiTest {};

TEST_F(WindowPlacementGuiTest, TheWindowReopensWhereItWasClosed)
{
    startApp();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    const QRect closedAt(30, 40, 700, 500);
    window->setGeometry(closedAt);
    QApplication::processEvents();
    ASSERT_EQ(window->geometry(), closedAt);
    window->close();
    // The store is polled, so the test does not depend on the placement being written by the time
    // close() returns.
    ASSERT_TRUE(waitFor([&] {
        const std::optional<WindowPlacement> stored = await(loadWindowPlacement());
        return stored && stored->geometry == closedAt;
    }));
    // In the settings file, readable by its owner only.
    const QString settings = VornalisFiles::getFile(SimpleStorage::kFileName);
    // Only the read and write bits of group and others are masked in; an empty result means none
    // of them is set.
    EXPECT_EQ(
        QFile::permissions(settings)
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions());

    // The next start.
    MainWindow reopened;
    await(reopened.restorePlacement());
    EXPECT_EQ(reopened.geometry(), closedAt);
    EXPECT_FALSE(reopened.windowState() & Qt::WindowMaximized);

    // A broken value leaves the default place.
    await(SimpleStorage::set(kWindowPlacementKey, json::parse(QByteArray(R"({"x":"left"})"))));
    MainWindow fresh;
    // Taken before restoring, as the reference for a window that found no usable placement.
    const QSize defaultSize = fresh.size();
    await(fresh.restorePlacement());
    // The default size is capped at the available area less the expected frame, so the check also
    // holds on a small test screen.
    EXPECT_EQ(fresh.size(),
              defaultSize.boundedTo(
                  QGuiApplication::primaryScreen()->availableGeometry().size().shrunkBy(expectedWindowFrame())));
}

// With nothing stored, the window opens whole and centred on its screen, with room for the frame
// the window manager draws around it: its frame's corner is placed, not the window's own, so the
// title bar cannot land above the screen.
TEST_F(WindowPlacementGuiTest, TheFirstWindowIsCentredOnItsScreenFrameIncluded)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    MainWindow first;
    await(first.restorePlacement());
    // For a top-level window pos() is the frame's corner while size() leaves the frame out, hence
    // the expected margins are added to the size only.
    const QRect outer(first.pos(), first.size().grownBy(expectedWindowFrame()));
    EXPECT_TRUE(screen.contains(outer)) << outer.width() << "x" << outer.height() << " on " << screen.width() << "x"
                                        << screen.height();
    // An odd number of spare pixels cannot be split evenly, so the two sides may differ by one.
    EXPECT_LE(std::abs((outer.left() - screen.left()) - (screen.right() - outer.right())), 1);
    EXPECT_LE(std::abs((outer.top() - screen.top()) - (screen.bottom() - outer.bottom())), 1);
    // Qt sets this attribute once a window has been given an explicit position.
    EXPECT_TRUE(first.testAttribute(Qt::WA_Moved)) << "a place of its own, not the window manager's guess";
}

} // namespace
} // namespace vornalis::test
