/*
 * Builds a bottom sheet with two exclusive radio buttons and a continue button, then acts on the
 * choice. showBiometrySheet puts a new sheet in the window and does not wait for its result.
 * Continuing with the password choice, or with nothing chosen, just closes the sheet. With the
 * biometric choice the sheet stays open while enableBiometryForCurrentVault works, and its success
 * or failure callback closes the sheet and shows a toast.
 */
#include "gui/settings/biometry_sheet.h"
#include "gui/settings/settings.h"

#include "business_logic/business_state/app_state/biometry_state.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/text_label.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

OnBoardBiometryView::OnBoardBiometryView()
{
    const AppLocalizations& texts = l10n();
    setPlacement(Placement::bottomSheet);
    setClosesOnOutsideClick(true);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* close = makeIconButton(Icon::close, texts.close(), this);
    connect(close, &QToolButton::clicked, this, [this] { this->close(std::nullopt); });
    top->addWidget(close);
    content()->addLayout(top);
    auto* title = new QLabel(texts.biometric_authentication(), this);
    Theme::setTextRole(title, TextRole::Title);
    title->setContentsMargins(24, 8, 24, 24);
    content()->addWidget(title);
    setAccessibleName(texts.biometric_authentication());
    auto* group = new QButtonGroup(this);
    m_biometry =
        new QRadioButton(iconText(Icon::fingerprint) + QStringLiteral("  ") + texts.unlock_with_biometry(), this);
    m_biometry->setAccessibleName(texts.unlock_with_biometry());
    m_reminder =
        makeLabel(TextRole::Body, iconText(Icon::info) + QStringLiteral("  ") + texts.biometry_reminder(), this);
    m_reminder->hide();
    m_password =
        new QRadioButton(iconText(Icon::lock) + QStringLiteral("  ") + texts.unlock_with_password_only(), this);
    m_password->setAccessibleName(texts.unlock_with_password_only());
    group->addButton(m_biometry);
    group->addButton(m_password);
    content()->addWidget(m_biometry);
    content()->addWidget(m_reminder);
    content()->addWidget(m_password);
    content()->addWidget(
        makeLabel(TextRole::Body, iconText(Icon::info) + QStringLiteral("  ") + texts.change_later(), this));
    auto* proceed = new QPushButton(texts.continue_label(), this);
    proceed->setProperty("role", QStringLiteral("raised"));
    content()->addWidget(proceed, 0, Qt::AlignHCenter);
    // The reminder follows the biometric button alone: the group is exclusive, so choosing the
    // password unchecks that button and hides the reminder again. Neither button is checked at the
    // start, which matches the hidden reminder.
    connect(m_biometry, &QRadioButton::toggled, m_reminder, &QWidget::setVisible);
    connect(proceed, &QPushButton::clicked, this, [this] { onContinue(); });
    Theme::goesOnWith(m_biometry, proceed);
    Theme::goesOnWith(m_password, proceed);
}

QWidget* OnBoardBiometryView::firstFocus() { return m_biometry; }

QCoro::Task<void> OnBoardBiometryView::onContinue()
{
    if (m_busy) {
        co_return;
    }
    if (!m_biometry->isChecked()) {
        close(std::nullopt);
        co_return;
    }
    // Set before the wait and never cleared: a second press during the activation returns at once,
    // and both callbacks close the sheet anyway.
    m_busy = true;
    // The sheet can be destroyed while the activation runs. The callbacks then find a null pointer
    // and neither close anything nor show a toast.
    const QPointer<OnBoardBiometryView> self(this);
    auto enabling = enableBiometryForCurrentVault(
        [self](std::exception_ptr) {
            if (self) {
                self->close(std::nullopt);
                VornalisNotifications::error(l10n().biometry_activation_failed());
            }
        },
        [self] {
            if (self) {
                self->close(true);
                VornalisNotifications::success(l10n().biometry_activated());
            }
        });
    co_await std::move(enabling);
}

void showBiometrySheet()
{
    // A QCoro task starts when it is called and runs on after its Task object is dropped, so
    // nothing has to await it here.
    auto showing = showInWindow(new OnBoardBiometryView);
    Q_UNUSED(showing);
}

} // namespace vornalis
