/*
 * Lays out a close button, a scrolling body and a bottom bar, and turns the buttons' clicks into
 * navigation or calls on the subclass. The constructor leaves the body empty and the two bar
 * buttons without text. The subclass fills `body()` first and then calls `setUp`, which writes the
 * labels, closes the layout and fixes the Tab order.
 */
#include "gui/shell/create_vault_scaffold.h"

#include "gui/kit/app_bar.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

CreateVaultScaffold::CreateVaultScaffold(QWidget* parent) : Screen(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* close = makeIconButton(Icon::close, l10n().create_vault_close(), this);
    m_close = close;
    connect(close, &QToolButton::clicked, this, [this] {
        if (Navigator* holder = navigator()) {
            holder->popToRoot();
        }
    });
    top->setContentsMargins(0, 12, 12, 0);
    top->addWidget(close);
    outer->addLayout(top);
    auto* scroll = makePageScrollArea(this);
    m_bodyWidget = new QWidget(scroll);
    m_body = new QVBoxLayout(m_bodyWidget);
    m_body->setContentsMargins(24, 0, 24, 24);
    m_body->setSpacing(12);
    scroll->setWidget(m_bodyWidget);
    // Stretch 1 gives the spare height to the scroll area, so the bar stays at the bottom whatever
    // the body's length.
    outer->addWidget(scroll, 1);
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("bottomBar"));
    auto* row = new QHBoxLayout(bar);
    m_back = new QPushButton(bar);
    m_back->setProperty("flat", true);
    m_continue = new QPushButton(bar);
    m_continue->setProperty("role", QStringLiteral("raised"));
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_continue);
    outer->addWidget(bar);
    // The virtual calls sit in lambdas that run at click time, when the subclass is fully built;
    // `onContinue` has no body in this class.
    connect(m_back, &QPushButton::clicked, this, [this] { onBack(); });
    connect(m_continue, &QPushButton::clicked, this, [this] { onContinue(); });
}

void CreateVaultScaffold::setUp(const QString& backLabel, const QString& continueLabel)
{
    m_back->setText(iconText(Icon::chevronLeft) + QLatin1Char(' ') + backLabel);
    // The accessible name leaves out the icon's character, which is part of the visible text.
    m_back->setAccessibleName(backLabel);
    m_continue->setText(continueLabel + QLatin1Char(' ') + iconText(Icon::chevronRight));
    m_continue->setAccessibleName(continueLabel);
    // The stretch pushes the fields up. A field added to the body after this call would land below
    // it, at the bottom.
    m_body->addStretch(1);
    // The close button first, the fields, then the bar's buttons, whatever order they were built
    // in: the fields are built after the bar, so the close button goes after the bar and Tab comes
    // round from Continue to it.
    setTabOrder(m_back, m_continue);
    setTabOrder(m_continue, m_close);
}

void CreateVaultScaffold::onBack()
{
    // `back()` names no screen, so it is used only while this screen is on top; otherwise, or
    // without a navigator, the screen finishes itself.
    Navigator* holder = navigator();
    if (holder && holder->top() == this) {
        holder->back();
    } else {
        finish();
    }
}

} // namespace vornalis
