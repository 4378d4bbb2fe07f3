#pragma once
// The title bar of a screen: an optional back arrow, the title, then action buttons on the right.
#include <QFrame>
#include <QLabel>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QToolButton;

namespace vornalis {

class AppBar : public QFrame {
    Q_OBJECT
public:
    // With `withBack`, a back arrow that runs the system back action.
    AppBar(const QString& title, bool withBack, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QLabel* titleLabel() const { return m_title; }
    QToolButton* backButton() const { return m_back; }
    // Adds an icon button on the right, with its tooltip and accessible name.
    QToolButton* addAction(char16_t icon, const QString& name);
    void addWidget(QWidget* widget);
    // Puts a widget in place of the title (the organisation vault label).
    QHBoxLayout* titleRow() const { return m_row; }

private:
    QHBoxLayout* m_row;
    QLabel* m_title;
    QToolButton* m_back = nullptr;
};

// Whether a page's content may also scroll sideways (when it is wider than the page), or only down.
enum class PageScrolling { downAndSideways, downOnly };

// A scroll area for a page's content: no frame, the content follows the area's width, the control
// that takes the focus is scrolled into view (focus_in_view.h), and the area is no tab stop itself
// (Tab goes from control to control, never to the page around them).
QScrollArea* makePageScrollArea(QWidget* parent, PageScrolling scrolling = PageScrolling::downAndSideways);

// Lays `screen` out as a titled page (app bar with a back arrow) whose body scrolls, with 24 px of
// padding; answers the body's layout.
QVBoxLayout* makeScrollingPage(QWidget* screen, const QString& title);

// The orange "PRO" tag of an organisation vault.
class ProVaultLabel : public QLabel {
public:
    explicit ProVaultLabel(QWidget* parent = nullptr);
};

// A thin light-grey horizontal line between sections.
QFrame* makeDivider(QWidget* parent);

// A round or flat icon button with its tooltip and accessible name.
QToolButton* makeIconButton(char16_t icon, const QString& name, QWidget* parent, int pixelSize = 22);

} // namespace vornalis
