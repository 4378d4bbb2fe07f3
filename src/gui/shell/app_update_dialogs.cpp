/*
 * Shows the update prompt, the progress page of a download and the rating question, and connects
 * them to the stories that call for them. The version check calls a handler installed here, which
 * opens the update dialog; its update button starts the installation, whose callbacks open the
 * progress page, then close it and report an error if there is one. A flag shared by the handler
 * and its running coroutine keeps a second update dialog from opening over the first. The rating
 * question is handed to its story as a coroutine that yields an optional answer.
 */
#include "gui/shell/app_update_dialogs.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/stories/app_update/app_rating.h"
#include "business_logic/stories/app_update/app_update_stories.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// The page shown while a store installation downloads; it cannot be dismissed.
class DownloadProgressDialog : public InWindowDialog {
public:
    DownloadProgressDialog()
    {
        const AppLocalizations& texts = l10n();
        auto* title = new QLabel(texts.update_downloading(), this);
        title->setAlignment(Qt::AlignCenter);
        Theme::setTextRole(title, TextRole::StrongHeading);
        m_bar = new QProgressBar(this);
        m_bar->setRange(0, 1000);
        m_bar->setTextVisible(false);
        m_bar->setAccessibleName(texts.update_download_progress());
        content()->addWidget(title);
        content()->addWidget(m_bar);
        // The bar counts in thousandths, so a progress of 0.25 becomes 250. The call after the
        // subscription shows the progress already reached, without waiting for the next change.
        subscribe(this, updateProgress(), [this] { m_bar->setValue(int(updateProgress().value() * 1000)); });
        m_bar->setValue(int(updateProgress().value() * 1000));
    }
    QString dialogName() const override { return QStringLiteral("download_progress"); }
    void onBack() override {}

private:
    QProgressBar* m_bar;
};

// An empty result means there is nothing to report, as after a success. The last return covers a
// value outside the listed ones.
QString endMessage(UpdateEndStatus status)
{
    const AppLocalizations& texts = l10n();
    switch (status) {
    case UpdateEndStatus::abortedLowBattery:
        return texts.update_low_battery();
    case UpdateEndStatus::abortedUseWifi:
        return texts.update_use_wifi();
    case UpdateEndStatus::updateError:
        return texts.update_failed();
    case UpdateEndStatus::updateSuccess:
        return QString();
    }
    return QString();
}

// A question on screen for the rating: "Later" answers false, the store button true.
class RatingDialog : public InWindowDialog {
public:
    explicit RatingDialog(bool isPerso)
    {
        const AppLocalizations& texts = l10n();
        setQuestion(Question::appRating);
        setTitle(isPerso ? texts.rating_title_perso() : texts.rating_title_pro());
        titleLabel()->setAlignment(Qt::AlignCenter);
        titleLabel()->setWordWrap(true);
        auto* later = addAction(texts.rating_later());
        m_rate = addAction(texts.rating_rate(), true);
        connect(later, &QPushButton::clicked, this, [this] { close(false); });
        connect(m_rate, &QPushButton::clicked, this, [this] { close(true); });
    }
    QString dialogName() const override { return QStringLiteral("rating_dialog"); }
    QWidget* firstFocus() override { return m_rate; }

private:
    QPushButton* m_rate;
};

} // namespace

AppUpdateDialog::AppUpdateDialog(bool isBlocking, const QString& currentVersion, const QString& expectedVersion,
                                 QWidget* parent)
    : InWindowDialog(parent), m_blocking(isBlocking)
{
    const AppLocalizations& texts = l10n();
    setQuestion(Question::appUpdate);
    setClosesOnOutsideClick(!isBlocking);
    setTitle(isBlocking ? texts.update_title_blocking() : texts.update_title_optional());
    for (const QString& line :
         {isBlocking ? texts.update_mandatory() : texts.update_recommended(),
          texts.update_current_version(currentVersion), texts.update_expected_version(expectedVersion)}) {
        auto* label = new QLabel(line, this);
        // Keeps the version strings literal: a label left to detect the format itself could render
        // markup found in them.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        content()->addWidget(label);
    }
    // A blocking dialog gets no such button, so m_later stays null and laterButton() returns null.
    if (!isBlocking) {
        m_later = addAction(texts.update_later());
        connect(m_later, &QPushButton::clicked, this, [this] { close(false); });
    }
    m_update = addAction(texts.update_now(), true);
    connect(m_update, &QPushButton::clicked, this, [this] { update(); });
}

QWidget* AppUpdateDialog::firstFocus() { return m_update; }

void AppUpdateDialog::onBack()
{
    // Together with the outside-click setting in the constructor, this leaves a blocking dialog
    // without a way to be dismissed by the user.
    if (!m_blocking) {
        InWindowDialog::onBack();
    }
}

QCoro::Task<void> AppUpdateDialog::update()
{
    // The callbacks may run after the dialog is destroyed; the QPointer then reads as null and
    // they return without touching anything.
    const QPointer<AppUpdateDialog> self(this);
    // The two callbacks hold separate copies of their captures, so the page opened by the second
    // reaches the first through this shared slot. The inner QPointer turns null if the page is
    // destroyed in between.
    auto progress = std::make_shared<QPointer<DownloadProgressDialog>>();
    co_await AppUpdateStories::doUpdate(
        [self, progress](UpdateEndStatus status) {
            if (!self) {
                return;
            }
            // Empty when the installation ended before the second callback opened a page.
            if (*progress) {
                (*progress)->close(std::nullopt);
            }
            const QString message = endMessage(status);
            if (!message.isEmpty()) {
                VornalisNotifications::error(message);
            }
        },
        [self, progress] {
            if (!self) {
                return;
            }
            auto* page = new DownloadProgressDialog;
            *progress = page;
            auto showing = showInWindow(page);
            Q_UNUSED(showing);
        });
}

QCoro::Task<void> showAppUpdateDialog(QString currentVersion, QString expectedVersion, bool isBlocking)
{
    co_await showInWindow(new AppUpdateDialog(isBlocking, currentVersion, expectedVersion));
}

void usePeriodicAppVersionCheck()
{
    // At most one update dialog at a time; a later check may open a new one once it is closed.
    auto dialogOpen = std::make_shared<bool>(false);
    // Installed before the check starts, so that its first result already finds a handler. The
    // flag lives on the heap because it must outlast this function; a request that comes while a
    // dialog is open is dropped, not queued.
    AppUpdateStories::onShowAppUpdateDialog = [dialogOpen](QString current, QString expected, bool blocking) {
        if (*dialogOpen) {
            return;
        }
        *dialogOpen = true;
        // The values are passed as parameters, not captured: the lambda object is gone at the end
        // of this statement, while the coroutine's frame keeps its own copies of the parameters
        // until the dialog closes and the flag is reset.
        [](std::shared_ptr<bool> open, QString current, QString expected, bool blocking) -> QCoro::Task<void> {
            co_await showAppUpdateDialog(std::move(current), std::move(expected), blocking);
            *open = false;
        }(dialogOpen, std::move(current), std::move(expected), blocking);
    };
    auto checking = AppUpdateStories::checkForAppUpdates();
    Q_UNUSED(checking);
}

void suggestAppRatingIfNeeded()
{
    // Three outcomes are kept apart: true for the store button, false for "Later", and nothing
    // when there is no window to ask in or the dialog closed without an answer.
    auto asking = AppRating::storyRequestReviewOnce([](bool isPerso) -> QCoro::Task<std::optional<bool>> {
        if (!RootView::instance()) {
            co_return std::nullopt;
        }
        const std::optional<QVariant> answer = co_await showInWindow(new RatingDialog(isPerso));
        if (!answer) {
            co_return std::nullopt;
        }
        co_return answer->toBool();
    });
    Q_UNUSED(asking);
}

} // namespace vornalis
