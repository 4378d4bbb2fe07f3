/*
 * Shows the state of the selection held by SelectedCredentials and acts on it. The bar keeps no
 * copy: its buttons change that shared selection or start a story, and each change comes back
 * through the subscription to refresh, which sets the count and the enabled buttons. Moving and
 * deleting hand their stories a set of callbacks for refusals, questions, partial failures and the
 * final outcome. The callback for failures has to run before the one for the outcome, which reads
 * what the first left in shared memory to choose its notices.
 */
#include "gui/credentials/selection_bar.h"
#include "gui/credentials/credentials.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/credentials/multiple_selection_stories.h"
#include "business_to_ui_model/selected_credentials.h"
#include "gui/credentials/folder_picker.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/dialogs.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace vornalis {

namespace {

namespace BarIcon {
inline constexpr char16_t deselect = Icon::deselect;
inline constexpr char16_t selectAll = Icon::selectAll;
inline constexpr char16_t moveToFolder = Icon::moveToFolder;
} // namespace BarIcon

QCoro::Task<std::optional<FolderForDisplay>> pickSelectionTarget(bool canPickSharedFolders)
{
    // The task is a local of the coroutine, so it lives in its frame until the await is over. The
    // picker's answer goes back unchanged, an empty one included.
    auto picking = showFolderPicker({}, canPickSharedFolders);
    co_return co_await std::move(picking);
}

QCoro::Task<bool> confirmSelectionDeletion(int count)
{
    const AppLocalizations& texts = l10n();
    // One item has its own sentence, without a number; other counts are written into the plural
    // one. The text stays in the coroutine's frame while the dialog waits for its answer.
    const QString message =
        count == 1 ? texts.delete_item_question() : texts.delete_these_items(QString::number(count));
    auto asking = showDeletionConfirmationDialog(Question::deleteSelection, message);
    co_return co_await std::move(asking);
}

// One stacked group: the success of the others, then one line per credential that failed.
void showPartialOutcome(const QString& success, const SelectionFailures& failures,
                        QString (AppLocalizations::*failed)(const QString&, const QString&) const)
{
    // The sentence for a failure comes in as a pointer to a member of the localisation class, so
    // that moving and deleting share this function with their own wording.
    const AppLocalizations& texts = l10n();
    QList<QPair<QString, NotificationType>> toasts{{success, NotificationType::success}};
    // Two failures make three toasts: the success first, then one error for each, in the order of
    // the list.
    for (const auto& [element, error] : failures) {
        // The element can be null, and the sentence then gets an empty name.
        toasts.append(
            {(texts.*failed)(element ? element->name : QString(), errorSentence(error)), NotificationType::error});
    }
    VornalisNotifications::multiple(toasts);
}

} // namespace

CredentialSelectionAppBar::CredentialSelectionAppBar(QWidget* parent) : QFrame(parent)
{
    const AppLocalizations& texts = l10n();
    setObjectName(QStringLiteral("selectionBar"));
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    m_exit = makeIconButton(Icon::close, texts.exit_selection_mode(), this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_unselectAll = makeIconButton(BarIcon::deselect, texts.unselect_all(), this);
    m_selectAll = makeIconButton(BarIcon::selectAll, texts.select_all(), this);
    m_move = makeIconButton(BarIcon::moveToFolder, texts.menu_move(), this);
    m_delete = makeIconButton(Icon::deleteIcon, texts.delete_selected_items(), this);
    row->addWidget(m_exit);
    // The stretch goes to the title alone, which keeps the exit button at the start of the row and
    // pushes the four actions to its end.
    row->addWidget(m_title, 1);
    for (QToolButton* button : {m_unselectAll, m_selectAll, m_move, m_delete}) {
        row->addWidget(button);
    }
    // This button and the next two act on the shared selection without touching the bar, which is
    // redrawn through the subscription below.
    connect(m_exit, &QToolButton::clicked, this, [] { SelectedCredentials::reset(); });
    connect(m_unselectAll, &QToolButton::clicked, this, [] { SelectedCredentials::unselectAll(); });
    connect(m_selectAll, &QToolButton::clicked, this, [] { selectAllShown(); });
    connect(m_move, &QToolButton::clicked, this, &CredentialSelectionAppBar::moveSelection);
    connect(m_delete, &QToolButton::clicked, this, &CredentialSelectionAppBar::deleteSelection);
    subscribe(this, SelectedCredentials::valueNotifier(), [this] { refresh(); });
    // Sets the title and the buttons from the selection as it is now, without waiting for its
    // first change.
    refresh();
}

void CredentialSelectionAppBar::refresh()
{
    const int count = nbSelected(SelectedCredentials::valueNotifier().value());
    m_title->setText(l10n().selected_count(QString::number(count)));
    // At a count of 0 unselect, move and delete are off, while exit and select all stay usable.
    m_unselectAll->setEnabled(count >= 1);
    m_move->setEnabled(count != 0);
    m_delete->setEnabled(count != 0);
}

void CredentialSelectionAppBar::selectAllShown()
{
    // Read at the moment of the press, so the filter in force then decides what gets selected.
    const FolderTreePtr tree = filteredCredentials().value();
    if (!tree) {
        // Without a tree there is nothing to walk: an empty list is selected and the null pointer
        // is not followed.
        SelectedCredentials::selectAll({});
        return;
    }
    // A credential that is not shared passes the first test; a shared one passes only when its
    // vault holds that single element, so the contents of other shared vaults stay out.
    SelectedCredentials::selectAll(tree->allElementsWhere(
        [](const CredentialElementState& element) { return !element.isShared() || element.isOneElementSharedVault; }));
}

void CredentialSelectionAppBar::moveSelection()
{
    const AppLocalizations& texts = l10n();
    // A move where some credentials failed is told as such: the group names each failure after
    // the success of the others, and no plain success follows it.
    auto failures = std::make_shared<SelectionFailures>();
    const QString moved = texts.items_moved();
    // The callbacks can run after this function has returned, so they own what they use: the text
    // by copy, the failures through a shared pointer. None of them captures the bar, and the
    // result is told even when it has closed.
    storyMoveSelected([] { showSaveRefused(l10n().cannot_move_selected()); },
                      [failures](SelectionFailures failed) { *failures = std::move(failed); },
                      [failures, moved](const SaveOutcome& outcome) {
                          if (failures->isEmpty()) {
                              showSaved(moved, outcome);
                          } else {
                              // With 5 selected and 2 failed, the group has the success line and 2
                              // errors. showSaved would repeat the success, so only the reason for
                              // not being synchronised is added.
                              showPartialOutcome(moved, *failures, &AppLocalizations::cannot_move_named_credential);
                              addNotSynchronisedReason(outcome);
                          }
                      },
                      [](bool canPickShared) { return pickSelectionTarget(canPickShared); });
}

void CredentialSelectionAppBar::deleteSelection()
{
    const AppLocalizations& texts = l10n();
    // Counted at the press and captured by value: the confirmation gives this number even if the
    // selection changes before it is asked.
    const int count = nbSelected(SelectedCredentials::valueNotifier().value());
    const QPointer<CredentialSelectionAppBar> self(this);
    const QString deleted = texts.items_deleted();
    // The refusals show only while the bar is still on screen.
    const auto refusal = [self](QString message) {
        // Calling refusal with a message returns the callback to run later, which holds its own
        // copy of the text. The two refusals of the story below are made this way and differ only
        // in their message.
        return [self, message] {
            if (self) {
                showInformationDialog(message, l10n().deletion_forbidden());
            }
        };
    };
    // Deletions that all succeed say nothing; ones the server then refused, or that only memory
    // keeps until it is reached, are said done, with why they are not synchronised.
    auto partial = std::make_shared<bool>(false);
    storyDeleteSelected([] { showSaveRefused(l10n().cannot_delete_selected()); },
                        [deleted, partial](SelectionFailures failures) {
                            *partial = true;
                            showPartialOutcome(deleted, failures, &AppLocalizations::cannot_delete_named_credential);
                        },
                        [count] { return confirmSelectionDeletion(count); }, refusal(texts.totp_deletion_refused()),
                        refusal(texts.shared_deletion_refused()),
                        [deleted, partial](const SaveOutcome& outcome) {
                            // Three cases: after a partial failure only the reasons are added,
                            // since the success line is already shown; after a full success with
                            // notices the deletion is announced with them; after a full success
                            // without any, nothing appears.
                            if (*partial) {
                                addNotSynchronisedReason(outcome);
                            } else if (!notSynchronisedNotices(outcome).isEmpty()) {
                                showSaved(deleted, outcome);
                            }
                        });
}

// Returns the bar as a plain QWidget, so a caller needs no knowledge of its class. Under Qt's
// rules the parent, when given, owns it; with a null parent the caller does.
QWidget* makeCredentialSelectionBar(QWidget* parent) { return new CredentialSelectionAppBar(parent); }

} // namespace vornalis
