// The text roles of the theme: a label made in a role takes that role's size, weight and colour from
// the application's style sheet, also when the role is given after the label shows; its text shows
// as written; the colour roles reach flat and tool buttons; a role keeps its look where the sheet
// sets labels differently (the app bar, a vault's tile).
#include "gui/kit/text_label.h"
#include "gui/theme/theme.h"

#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace vornalis::test {
namespace {

// Builds labels and buttons, gives them text roles, and reads back the font and palette that
// styling leaves on them. A widget takes on the sheet's values when it is polished, so each test
// that reads a size or colour first polishes the widget itself or shows its window. The tests
// share only these colours and the helper below. They use no fixture and set no style sheet
// themselves, so the application object and its sheet have to be in place before they run.
const QColor kBlack(Qt::black);
const QColor kWhite(Qt::white);
const QColor kGrey(0x9e, 0x9e, 0x9e);

// Asks for the widget's own foreground role because labels draw with the window text colour and
// buttons with the button text colour, so one helper serves both.
QColor textColour(QWidget* widget) { return widget->palette().color(widget->foregroundRole()); }

TEST(TextRolesTest, EachRoleGivesItsSizeWeightAndColour)
{
    struct Case {
        TextRole role;
        int pixelSize; // 0: the application's size
        int weight;
        bool italic;
        QColor colour;
    };
    // Zero stands for the size measured on the reference label: Strong expects that size in bold,
    // while Title expects exactly 22 pixels.
    const Case cases[] = {
        {TextRole::Body, 0, QFont::Normal, false, Theme::blue()},
        {TextRole::Paragraph, 14, QFont::Normal, false, kBlack},
        {TextRole::RowTitle, 14, QFont::Normal, false, Theme::blue()},
        {TextRole::Unavailable, 14, QFont::Normal, false, kGrey},
        {TextRole::Hint, 12, QFont::Normal, false, kBlack},
        {TextRole::Caption, 12, QFont::Normal, false, Theme::blue()},
        {TextRole::Footnote, 12, QFont::Normal, false, Theme::blue()},
        {TextRole::Tag, 12, QFont::Bold, false, Theme::blue()},
        {TextRole::Lead, 16, QFont::Normal, false, Theme::blue()},
        {TextRole::Heading, 16, QFont::Medium, false, Theme::blue()},
        {TextRole::StrongHeading, 16, QFont::Bold, false, Theme::blue()},
        {TextRole::Display, 17, QFont::Medium, false, Theme::blue()},
        {TextRole::Subtitle, 18, QFont::Normal, false, Theme::blue()},
        {TextRole::Section, 18, QFont::Bold, false, Theme::blue()},
        {TextRole::Title, 22, QFont::Normal, false, Theme::blue()},
        {TextRole::Strong, 0, QFont::Bold, false, Theme::blue()},
        {TextRole::Emphasis, 0, QFont::Medium, false, Theme::blue()},
        {TextRole::Aside, 0, QFont::Normal, true, Theme::blue()},
        {TextRole::Danger, 0, QFont::Normal, false, Theme::red()},
        {TextRole::Warning, 0, QFont::Normal, false, Theme::orange()},
        {TextRole::Accent, 0, QFont::Normal, false, Theme::teal()},
        {TextRole::OnColour, 0, QFont::Normal, false, kWhite},
        {TextRole::Alert, 0, QFont::Normal, false, kWhite},
    };
    // A label without a role gives the base size. QFontInfo is used because QFont::pixelSize()
    // returns -1 for a font sized in points.
    QLabel reference;
    reference.ensurePolished();
    const int applicationPixelSize = QFontInfo(reference.font()).pixelSize();
    for (const Case& c : cases) {
        // With no parent, the label belongs to the test, hence the unique_ptr. It is never shown,
        // so without ensurePolished() the sheet would not yet have reached its font and palette.
        std::unique_ptr<QLabel> label(makeLabel(c.role, QStringLiteral("Text"), nullptr));
        label->ensurePolished();
        const QFont font = label->font();
        const int shownPixelSize = c.pixelSize ? c.pixelSize : applicationPixelSize;
        EXPECT_EQ(QFontInfo(font).pixelSize(), shownPixelSize) << int(c.role);
        EXPECT_EQ(font.weight(), c.weight) << int(c.role);
        EXPECT_EQ(font.italic(), c.italic) << int(c.role);
        EXPECT_EQ(textColour(label.get()), c.colour) << int(c.role);
    }
    // The heading of a screen that names a site is sized in points, as the system's text is.
    std::unique_ptr<QLabel> screenHeading(makeLabel(TextRole::ScreenHeading, QStringLiteral("Text"), nullptr));
    screenHeading->ensurePolished();
    // pointSize() returns -1 for a font sized in pixels, so this checks the unit as well as the
    // number.
    EXPECT_EQ(screenHeading->font().pointSize(), 16);
}

TEST(TextRolesTest, ARoleGivenAfterTheLabelShowsTakesEffect)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QLabel* label = makeLabel(TextRole::Body, QStringLiteral("Saved"), &window);
    layout->addWidget(label);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(textColour(label), Theme::blue());
    // The label is already polished here and the test does not polish it again, so setTextRole()
    // itself has to bring the new look about.
    Theme::setTextRole(label, TextRole::Danger);
    EXPECT_EQ(textColour(label), Theme::red());
    Theme::setTextRole(label, TextRole::Title);
    EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 22);
    // Going from Danger to Title must also bring blue back: the red of the earlier role may not
    // linger.
    EXPECT_EQ(textColour(label), Theme::blue());
}

TEST(TextRolesTest, LabelsShowTheirTextAsWrittenWrappedOrOnOneLine)
{
    const QString markup = QStringLiteral("<b>Bob</b> & <i>co</i>");
    std::unique_ptr<QLabel> wrapped(makeLabel(TextRole::Body, markup, nullptr));
    // text() returns the same string in any format, so this check is the one that shows the tags
    // are not interpreted; Qt's default format would detect this string as rich text.
    EXPECT_EQ(wrapped->textFormat(), Qt::PlainText);
    EXPECT_EQ(wrapped->text(), markup);
    EXPECT_TRUE(wrapped->wordWrap());
    std::unique_ptr<QLabel> line(makeLabel(TextRole::Body, markup, nullptr, LabelFlow::OneLine));
    EXPECT_FALSE(line->wordWrap());

    QWidget form;
    auto* field = new QPlainTextEdit(&form);
    // No parent is passed: the caption joins the field's own parent, so the field needs its parent
    // beforehand.
    QLabel* caption = fieldLabel(QStringLiteral("Note"), field);
    EXPECT_EQ(caption->parentWidget(), &form);
    EXPECT_EQ(caption->buddy(), field);
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Note"));
    QLabel* error = fieldErrorLine(&form);
    // isVisible() would be false anyway, as the form is never shown; isHidden() is true here only
    // if the line was hidden explicitly.
    EXPECT_TRUE(error->isHidden());
    error->ensurePolished();
    EXPECT_EQ(textColour(error), Theme::red());
}

TEST(TextRolesTest, ColourRolesReachButtonsAndRolesHoldWhereTheSheetSetsLabelsOtherwise)
{
    QWidget window;
    auto* flat = new QPushButton(QStringLiteral("Delete"), &window);
    flat->setProperty("flat", true);
    Theme::setTextRole(flat, TextRole::Danger);
    auto* cautious = new QPushButton(QStringLiteral("Reset"), &window);
    cautious->setProperty("flat", true);
    Theme::setTextRole(cautious, TextRole::Warning);
    auto* tool = new QToolButton(&window);
    Theme::setTextRole(tool, TextRole::Accent);

    // The app bar gives its labels its title's size; a caption there stays small.
    auto* appBar = new QFrame(&window);
    appBar->setObjectName(QStringLiteral("appBar"));
    QLabel* caption = makeLabel(TextRole::Caption, QStringLiteral("a@b.c"), appBar);
    // On a vault's tile, every text is white whatever its role.
    auto* tile = new QPushButton(&window);
    tile->setProperty("role", QStringLiteral("persoVault"));
    QLabel* name = makeLabel(TextRole::Lead, QStringLiteral("Home"), tile);

    // The search is recursive, so it also reaches the labels inside the bar and the tile. Names
    // and properties are set before this because the sheet's selectors are matched at polishing.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        widget->ensurePolished();
    }
    EXPECT_EQ(textColour(flat), Theme::red());
    EXPECT_EQ(textColour(cautious), Theme::orange());
    EXPECT_EQ(textColour(tool), Theme::teal());
    EXPECT_EQ(QFontInfo(caption->font()).pixelSize(), 12);
    EXPECT_EQ(textColour(name), kWhite);
    // The tile overrides only the colour: Lead turns from blue to white but keeps its 16 pixels.
    EXPECT_EQ(QFontInfo(name->font()).pixelSize(), 16);
}

} // namespace
} // namespace vornalis::test
