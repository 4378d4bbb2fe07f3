/*
 * Turns a window's place into JSON and back, and works out where a window can stand on the screens
 * of today. A stored value passes windowPlacementFromJson first, which drops what is malformed;
 * restoredGeometry then corrects the rectangle through fitToScreens, a second time when the title
 * bar needs room. The geometry functions take screens, frame and minimum as arguments and keep no
 * state. Loading and saving are coroutines over the settings store that turn their exceptions into
 * log lines.
 */
#include "gui/shell/window_placement.h"

#include "business_logic/platform_and_web_services/settings/simple_storage.h"

#include <QDebug>
#include <QGuiApplication>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace vornalis {

namespace {

// A window larger than this, or placed further away, is no window a person left on a screen.
constexpr std::int64_t kLargestCoordinate = 100000;

// Answers nothing for a key that is missing, not a whole number or out of range. The bound also
// makes the cast to int exact and leaves sums such as x + width far from overflowing: 100000
// passes, 100001 does not.
std::optional<int> smallInt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !json::isInt64(*it)) {
        return std::nullopt;
    }
    const std::int64_t value = it->get<std::int64_t>();
    if (value < -kLargestCoordinate || value > kLargestCoordinate) {
        return std::nullopt;
    }
    return int(value);
}

} // namespace

std::optional<WindowPlacement> windowPlacementFromJson(const Json& stored)
{
    if (!stored.is_object()) {
        return std::nullopt;
    }
    const auto x = smallInt(stored, "x");
    const auto y = smallInt(stored, "y");
    const auto width = smallInt(stored, "width");
    const auto height = smallInt(stored, "height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) {
        return std::nullopt;
    }
    WindowPlacement placement;
    placement.geometry = QRect(*x, *y, *width, *height);
    const auto maximized = stored.find("maximized");
    // A missing or mistyped flag counts as false instead of spoiling a usable geometry.
    placement.maximized = maximized != stored.end() && maximized->is_boolean() && maximized->get<bool>();
    return placement;
}

Json windowPlacementToJson(const WindowPlacement& placement)
{
    Json out = Json::object();
    out["x"] = placement.geometry.x();
    out["y"] = placement.geometry.y();
    out["width"] = placement.geometry.width();
    out["height"] = placement.geometry.height();
    out["maximized"] = placement.maximized;
    return out;
}

QRect fitToScreens(const QRect& wanted, const QList<QRect>& screens, const QSize& minimum)
{
    if (screens.isEmpty()) {
        // With no screen to fit into, only the minimum size is enforced and the position stays.
        return QRect(wanted.topLeft(), wanted.size().expandedTo(minimum));
    }
    QRect screen = screens.first();
    qint64 bestArea = 0;
    for (const QRect& candidate : screens) {
        const QRect overlap = candidate.intersected(wanted);
        // Widened before multiplying, since the product of two int sides may not fit in an int.
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        // Strictly greater: on a tie the earlier screen wins, and with no overlap at all the first
        // one stays.
        if (area > bestArea) {
            bestArea = area;
            screen = candidate;
        }
    }
    // The minimum is applied last, so it wins over a screen smaller than it.
    const QSize size = wanted.size().boundedTo(screen.size()).expandedTo(minimum);
    // QRect::right() is left + width - 1, hence the + 1. On a screen from 0 to 1919, a window 800
    // wide wanted at 1500 may start at 1120 at most and moves there. The inner max keeps the upper
    // bound from falling below the lower one when the window is wider than the screen, as
    // std::clamp requires; the window then starts at the left edge.
    const int x = std::clamp(wanted.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    const int y = std::clamp(wanted.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

QRect restoredGeometry(const QRect& stored, const QList<QRect>& screens, const QMargins& frame, const QSize& minimum)
{
    const QRect fitted = fitToScreens(stored, screens, minimum);
    if (frame.top() <= 0) {
        return fitted;
    }
    for (const QRect& area : screens) {
        // After fitting, a window stored above its screen has its top exactly on the screen's.
        // With a frame of 4, 32, 4, 4, one at (0, 0) on a 1920 x 1080 screen is fitted again into
        // the 1912 x 1044 area at (4, 32) and starts there.
        if (area.contains(fitted.topLeft()) && fitted.top() <= area.top()) {
            QList<QRect> inside;
            for (const QRect& screen : screens) {
                inside.append(screen.marginsRemoved(frame));
            }
            return fitToScreens(fitted, inside, minimum);
        }
    }
    return fitted;
}

QMargins expectedWindowFrame()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ? QMargins()
                                                                                          : kExpectedWindowFrame;
}

QRect firstWindowFrame(const QRect& screen, const QSize& preferred, const QMargins& frame, const QSize& minimum)
{
    const QSize decorations(frame.left() + frame.right(), frame.top() + frame.bottom());
    // The decorations are taken off before the size is limited: on 1366 x 768 with 8 x 36 of
    // decorations, a preferred 1600 x 900 becomes 1358 x 732, and the outer frame fills the screen
    // exactly.
    const QSize window = preferred.boundedTo(screen.size() - decorations).expandedTo(minimum);
    const QSize outer = window + decorations;
    // Centred; a frame larger than the area overflows it to the right and at the bottom only.
    const int x = screen.left() + std::max(0, (screen.width() - outer.width()) / 2);
    const int y = screen.top() + std::max(0, (screen.height() - outer.height()) / 2);
    return QRect(QPoint(x, y), outer);
}

QCoro::Task<std::optional<WindowPlacement>> loadWindowPlacement()
{
    std::optional<WindowPlacement> placement;
    try {
        auto reading = SimpleStorage::get(kWindowPlacementKey);
        const std::optional<Json> stored = co_await std::move(reading);
        if (stored) {
            placement = windowPlacementFromJson(*stored);
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << "Window placement not read:" << error.what();
    } catch (...) {
        qWarning().noquote() << "Window placement not read";
    }
    co_return placement;
}

QCoro::Task<void> saveWindowPlacement(WindowPlacement placement)
{
    try {
        // The previous value is ignored, so each save replaces the whole object. The placement is
        // captured by value because the write may run after this call has suspended.
        auto writing = SimpleStorage::update(kWindowPlacementKey, [placement](std::optional<Json>) {
            return std::optional<Json>(windowPlacementToJson(placement));
        });
        co_await std::move(writing);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Window placement not stored:" << error.what();
    } catch (...) {
        qWarning().noquote() << "Window placement not stored";
    }
}

} // namespace vornalis
