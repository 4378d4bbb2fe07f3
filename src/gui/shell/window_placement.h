#pragma once
// Where the window stood when it was closed, kept in the settings store so that it reopens there:
// {"x": ..., "y": ..., "width": ..., "height": ..., "maximized": bool} under "WINDOW_PLACEMENT".
// A stored value is outside input: anything malformed is ignored, and a place that no screen of
// today shows is brought back onto one.
#include "business_logic/services/helpers/json.h"

#include <QCoroTask>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace vornalis {

struct WindowPlacement {
    QRect geometry; // the normal (not maximised) frame-less geometry
    bool maximized = false;
    bool operator==(const WindowPlacement&) const = default;
};

inline const QString kWindowPlacementKey = QStringLiteral("WINDOW_PLACEMENT");

// Nothing when the value is not an object of whole numbers with a usable size.
std::optional<WindowPlacement> windowPlacementFromJson(const Json& stored);
Json windowPlacementToJson(const WindowPlacement& placement);

// The geometry to use today: `wanted`, shrunk to the screen it overlaps most (the first screen when
// it overlaps none) and moved inside it; never below `minimum`. `screens` are available areas.
QRect fitToScreens(const QRect& wanted, const QList<QRect>& screens, const QSize& minimum);

// Room for the frame a window manager draws around a window (title bar above, borders around),
// for as long as the window has not been shown and its own frame is unknown: a little more than
// common desktops draw.
inline constexpr QMargins kExpectedWindowFrame{4, 32, 4, 4};
// The frame to expect around a window not shown yet: none on a platform without a window manager
// (offscreen, minimal), else kExpectedWindowFrame.
QMargins expectedWindowFrame();

// Where the first window opens, with nothing stored: the window of `preferred` size inside a frame
// of `frame`, the two together no larger than the available area `screen` (the window never below
// `minimum`) and centred on it; on an area too small for that, the frame begins at the area's top
// left corner so that its title bar shows. The result is the frame's outer rectangle.
QRect firstWindowFrame(const QRect& screen, const QSize& preferred, const QMargins& frame, const QSize& minimum);

// The geometry to restore a stored window to: fitToScreens, and where the window's own area then
// begins at the top of its screen (or above it), so that its title bar would lie above the screen
// where it cannot be reached (an earlier version placed its first window there), fitted again into
// the area less the expected `frame`. With no frame expected, fitToScreens alone.
QRect restoredGeometry(const QRect& stored, const QList<QRect>& screens, const QMargins& frame, const QSize& minimum);

// The stored placement, or nothing (never throws: a broken store leaves the default placement).
QCoro::Task<std::optional<WindowPlacement>> loadWindowPlacement();
// Stores the placement (atomically, owner-only, like every setting); a failure is only logged.
QCoro::Task<void> saveWindowPlacement(WindowPlacement placement);

} // namespace vornalis
