// The warning panel's stripes: as many as half its width divided by five (rounded half away from
// zero), each an orange half then a clear half with hard edges, covering the panel from 0 to 1.
#include "gui/kit/warning_container.h"
#include "gui/theme/theme.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

TEST(WarningContainerTest, StripesFollowThePanelsWidth)
{
    struct Case {
        int width;
        int stripes;
    };
    const Case cases[] = {{640, 64}, {5, 1}, {15, 2}, {25, 3}, {4, 0}, {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(WarningContainer::stripeCount(c.width), c.stripes) << c.width;
    }
}

TEST(WarningContainerTest, EachStripeIsHalfOrangeHalfClearWithHardEdges)
{
    const QGradientStops stops = WarningContainer::stripeStops(2);
    ASSERT_EQ(stops.size(), 8);
    const QList<qreal> positions{0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1};
    for (int i = 0; i < stops.size(); ++i) {
        EXPECT_DOUBLE_EQ(stops[i].first, positions[i]) << i;
        const bool orangePart = (i % 4) < 2;
        EXPECT_EQ(stops[i].second, orangePart ? Theme::orange() : QColor(Qt::transparent)) << i;
    }
    auto* text = new QLabel(QStringLiteral("Careful"));
    WarningContainer panel(text);
    EXPECT_EQ(panel.content(), text);
    EXPECT_TRUE(panel.isAncestorOf(text));
}

} // namespace
} // namespace vornalis::test
