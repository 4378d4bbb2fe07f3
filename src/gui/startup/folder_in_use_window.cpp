/*
 * Turns the reason why a launch did not get its data folder into one localised text and shows it
 * in a small window with an OK button. Each constructor passes what it was given (a folder, a
 * claim or an unusable choice) to the matching `message` overload and the result to `build`, which
 * lays out the widgets. The `message` functions are static and keep no state, so a text can be had
 * without a window.
 */
#include "gui/startup/folder_in_use_window.h"

#include "business_logic/platform_and_web_services/desktop/data_folder_claim.h"
#include "gui/l10n/l10n.h"
#include "gui/l10n/system_reasons.h"
#include "vornalis_core/linux/files_directory.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// Why the folder cannot be locked, and what the user can do about it.
QString refusalMessage(const DataFolderLockRefused& refusal, const QString& folder)
{
    using Reason = DataFolderLockRefused::Reason;
    const AppLocalizations& texts = l10n();
    const QString file = QDir::toNativeSeparators(refusal.lockFile());
    QString why;
    QString what;
    // The first switch names the obstacle. Only the last three reasons come with a system error
    // number, so only they add its words.
    switch (refusal.reason()) {
    case Reason::folderInTheWay:
        why = texts.data_folder_lock_folder_in_the_way(file);
        break;
    case Reason::linkInTheWay:
        why = texts.data_folder_lock_link_in_the_way(file);
        break;
    case Reason::otherFileInTheWay:
        why = texts.data_folder_lock_other_in_the_way(file);
        break;
    case Reason::otherUsersFile:
        why = texts.data_folder_lock_of_other_user(file);
        break;
    case Reason::hardLinkInTheWay:
        why = texts.data_folder_lock_hard_link(file);
        break;
    case Reason::fileNotOpened:
        why = texts.data_folder_lock_not_opened(file, systemReasonWords(refusal.errorNumber()));
        break;
    case Reason::fileNotCreated:
        why = texts.data_folder_lock_not_created(file, systemReasonWords(refusal.errorNumber()));
        break;
    case Reason::noLocks:
        why = texts.data_folder_no_locks(systemReasonWords(refusal.errorNumber()));
        break;
    }
    // The second switch picks the remedy, which several reasons share: whatever lies in the way is
    // to be moved away. Neither switch has a default, so a new Reason needs a case in both, or its
    // paragraph stays empty.
    switch (refusal.reason()) {
    case Reason::folderInTheWay:
    case Reason::linkInTheWay:
    case Reason::otherFileInTheWay:
    case Reason::otherUsersFile:
    case Reason::hardLinkInTheWay:
        what = texts.data_folder_move_lock_away();
        break;
    case Reason::fileNotOpened:
    case Reason::fileNotCreated:
        what = texts.data_folder_check_lock_rights();
        break;
    case Reason::noLocks:
        what = texts.data_folder_use_local_disk();
        break;
    }
    return texts.data_folder_not_lockable(QDir::toNativeSeparators(folder)) + QStringLiteral("\n\n") + why
        + QStringLiteral("\n\n") + what + QStringLiteral("\n\n") + texts.data_folder_not_opened_unlocked();
}

} // namespace

QString FolderInUseWindow::message(const QString& folder)
{
    return l10n().data_folder_in_use(QDir::toNativeSeparators(folder));
}

// Goes from the most specific reason to the least: a refusal with its details, then an owner that
// does not answer, then the plain text for a folder in use.
QString FolderInUseWindow::message(const DataFolderClaim& claim, const QString& folder)
{
    // `refusal` may be unset even when the outcome is refused, so it is tested before it is
    // dereferenced. Such a claim ends with the plain text below.
    if (claim.outcome == DataFolderClaim::Outcome::refused && claim.refusal) {
        return refusalMessage(*claim.refusal, folder);
    }
    if (claim.outcome == DataFolderClaim::Outcome::notAnswering) {
        return l10n().data_folder_not_answering(QDir::toNativeSeparators(folder));
    }
    return message(folder);
}

QString FolderInUseWindow::message(const FilesDirectoryChoice& unusable)
{
    const QString folder = QDir::toNativeSeparators(unusable.path);
    // The error number is read only when nothing is in the way, since it then explains why the
    // folder could not be made.
    return unusable.inTheWay ? l10n().data_folder_not_a_folder(folder)
                             : l10n().data_folder_not_created(folder, systemReasonWords(unusable.errorNumber));
}

FolderInUseWindow::FolderInUseWindow(const FilesDirectoryChoice& unusable, QWidget* parent) : QWidget(parent)
{
    build(message(unusable));
}

FolderInUseWindow::FolderInUseWindow(const QString& folder, QWidget* parent) : QWidget(parent)
{
    build(message(folder));
}

FolderInUseWindow::FolderInUseWindow(const DataFolderClaim& claim, const QString& folder, QWidget* parent)
    : QWidget(parent)
{
    build(message(claim, folder));
}

void FolderInUseWindow::build(const QString& message)
{
    const AppLocalizations& texts = l10n();
    setWindowTitle(texts.window_title());
    // The window deletes itself once closed, so it has to be created with `new`, and pointers to
    // it end with the close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("folderInUseMessage"));
    text->setWordWrap(true);
    // Lets the user copy the paths in the message.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(texts.ok(), this);
    ok->setDefault(true);
    ok->setAccessibleName(texts.ok());
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // With the focus here, the keyboard alone can close the window.
    ok->setFocus();
    // The height comes from the layout's hint, so this stays after the last widget is added.
    resize(520, sizeHint().height());
}

} // namespace vornalis
