/*
 * Decides which actions a trusted contact's menu offers, builds that menu and carries out the
 * chosen action. contactMenuLines() turns the contact's state into plain lines, buildContactMenu()
 * makes Qt actions of them, and a triggered entry starts runContactAction(). That coroutine hands
 * each action to its story, along with callbacks that ask the user, report the outcome or open a
 * code screen. Much can change while a story waits, so the contact is carried by value, the list
 * widget is held through a QPointer, and code screens open only after stillListed() agrees.
 */
#include "gui/contacts/contact_tile_actions.h"

#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/stories/trusted_contact/trusted_contact_stories.h"
#include "gui/contacts/contact_code_screens.h"
#include "gui/contacts/new_contact_screens.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/navigator.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QDateTime>
#include <QMenu>

namespace vornalis {

namespace {

using Line = ContactMenuLine;

Line entry(ContactTileAction action, const QString& text, bool red = false)
{
    return Line{Line::Kind::entry, action, text, red};
}

// The action here is a filler: buildContactMenu() reads it for entries only. The same goes for
// divider().
Line heading(const QString& text) { return Line{Line::Kind::heading, ContactTileAction::edit, text, false}; }

Line divider() { return Line{Line::Kind::divider, ContactTileAction::edit, QString(), false}; }

char16_t contactActionIcon(ContactTileAction action)
{
    switch (action) {
    case ContactTileAction::initDataBackup:
        return Icon::backup;
    case ContactTileAction::cancelDataBackup:
    case ContactTileAction::cancelMasterPasswordBackup:
        return Icon::block;
    case ContactTileAction::generateDataBackupCode:
        return Icon::qrCode;
    case ContactTileAction::generateMasterPasswordBackupCode:
    case ContactTileAction::giveBackupOfMyMasterPassword:
        return Icon::key;
    case ContactTileAction::reinvite:
        return Icon::update;
    case ContactTileAction::edit:
        return Icon::pencil;
    case ContactTileAction::deleteContact:
        return Icon::deleteIcon;
    }
    // Reached only by a value outside the enumerators handled above; an action added later needs
    // its own case to get its own icon.
    return Icon::moreVert;
}

// The contact's change was not made: why, when the server or the disk refused it.
void failed() { showFailedWithReason(l10n().unknown_error()); }

// Whether a screen may still be pushed for this contact: the list is alive, shown, and still
// lists the contact.
bool stillListed(const QPointer<QWidget>& owner, const QString& contactId)
{
    // The pointer turns null when the list is destroyed, and isVisible() is false when the list or
    // a parent of it is hidden. In both cases a new screen would appear over something the user
    // has since moved on to.
    if (!owner || !owner->isVisible()) {
        return false;
    }
    // Reads the current state, not the copy taken when the menu was built, because the contact may
    // have been deleted while the code was being made. Ids are compared so that a rename does not
    // count as a removal.
    for (const TrustedContactStatePtr& contact : trustedContactListState().value()) {
        if (contact->id == contactId) {
            return true;
        }
    }
    return false;
}

ContactConfirmation confirmWith(Question question, QString title, QString message)
{
    // The captures live in the function object and not in the coroutine's frame, so whoever calls
    // this must keep the object alive until the task has finished.
    return [question, title, message]() -> QCoro::Task<bool> {
        const AppLocalizations& texts = l10n();
        auto asking = showConfirmationDialog(question, texts.dialog_cancel(), message, texts.dialog_proceed(), title);
        co_return co_await std::move(asking);
    };
}

// Before a recovery code hands a contact's backup over: is the person asking really the contact?
ContactConfirmation confirmIdentity(QString name)
{
    return [name]() -> QCoro::Task<bool> {
        const AppLocalizations& texts = l10n();
        // The confirm button carries the contact's name in capitals. The app's locale does the
        // conversion because case rules differ between languages: in Turkish, i becomes a dotted
        // capital İ.
        auto asking = showConfirmationDialog(
            Question::confirmContactIdentity, texts.dialog_cancel(), texts.contact_identity_message(name),
            appLocale().toUpper(texts.contact_identity_confirm(name)), texts.contact_identity_title());
        co_return co_await std::move(asking);
    };
}

QCoro::Task<bool> askContactVersion()
{
    const AppLocalizations& texts = l10n();
    // Not a yes-or-no question: the old version stands in the place of the cancel button and the
    // new version in that of the confirm button.
    auto asking = showConfirmationDialog(Question::contactAppVersion, texts.contact_version_old(),
                                         texts.contact_version_question(), texts.contact_version_new());
    co_return co_await std::move(asking);
}

} // namespace

QList<ContactMenuLine> contactMenuLines(const TrustedContactState& contact)
{
    const AppLocalizations& texts = l10n();
    QList<Line> lines;
    // Nothing can be exchanged before the invitation is accepted, so a pending contact gets five
    // lines: the new invitation, a divider, a heading, edit and delete.
    if (contact.invitationPending) {
        lines.append(entry(ContactTileAction::reinvite, texts.contact_reinvite()));
    } else {
        lines.append(heading(texts.contact_my_data()));
        // Each backup takes exactly one entry, which either gives or revokes it, so the two can
        // never be offered together.
        lines.append(contact.hasMyDataBackup
                         ? entry(ContactTileAction::cancelDataBackup, texts.contact_revoke_data_backup(), true)
                         : entry(ContactTileAction::initDataBackup, texts.contact_entrust_data_backup()));
        lines.append(
            contact.hasMyMasterPasswordBackup
                ? entry(ContactTileAction::cancelMasterPasswordBackup, texts.contact_revoke_password_backup(), true)
                : entry(ContactTileAction::giveBackupOfMyMasterPassword, texts.contact_give_password_backup()));
        lines.append(divider());
        lines.append(heading(texts.contact_their_data()));
        // A code can be generated only for a backup this user holds. The heading above stays even
        // when there is none, so a contact without any backups gets nine lines.
        if (contact.iHaveHisDataBackup) {
            lines.append(entry(ContactTileAction::generateDataBackupCode, texts.contact_generate_data_code()));
        }
        if (contact.iHaveHisMasterPasswordBackup) {
            lines.append(
                entry(ContactTileAction::generateMasterPasswordBackupCode, texts.contact_generate_password_code()));
        }
    }
    lines.append(divider());
    lines.append(heading(texts.contact_other_actions()));
    lines.append(entry(ContactTileAction::edit, texts.contact_edit_name()));
    lines.append(entry(ContactTileAction::deleteContact, texts.delete_label(), true));
    return lines;
}

QMenu* buildContactMenu(const TrustedContactState& contact, QWidget* owner)
{
    auto* menu = new QMenu(owner);
    // The menu is opened without waiting for it, so no caller is there to delete it; it goes when
    // it closes, or earlier with its owner.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("contactMenu"));
    menu->setAccessibleName(l10n().contact_menu_name(contact.name));
    // At most three quarters of the window's width.
    if (QWidget* window = owner ? owner->window() : nullptr) {
        // Multiplied before dividing, as 3 / 4 alone is 0 in integers. A window 800 wide allows a
        // menu of 600.
        menu->setMaximumWidth(window->width() * 3 / 4);
    }
    const QPointer<QWidget> guard(owner);
    for (const Line& line : contactMenuLines(contact)) {
        switch (line.kind) {
        case Line::Kind::divider:
            menu->addSeparator();
            break;
        case Line::Kind::heading:
            // Disabled, so a heading can be neither triggered nor picked as the first active entry
            // by openMenu().
            menu->addAction(line.text)->setEnabled(false);
            break;
        case Line::Kind::entry: {
            QAction* action = menu->addAction(
                Theme::glyphIcon(contactActionIcon(line.action), line.red ? Theme::red() : Theme::blue()), line.text);
            if (line.red) {
                // Named so that screen readers and tests tell the red entries apart.
                action->setProperty("destructive", true);
            }
            // Copied because line refers into a temporary list that is gone by the time the user
            // clicks. The contact is captured by value for the same reason, so the action works on
            // the state as it was when the menu opened.
            const ContactTileAction chosen = line.action;
            QObject::connect(action, &QAction::triggered, menu,
                             [chosen, contact, guard] { runContactAction(chosen, contact, guard); });
            break;
        }
        }
    }
    return menu;
}

QString codeExpiryTime(const DateTime& expiry)
{
    // Gives the time in the device's time zone on a 24-hour clock, with the seconds cut off. An
    // expiry at 14:00 UTC reads "16:00" where the clock is two hours ahead. The day is not
    // included, so the caller has to show it separately.
    return QDateTime::fromMSecsSinceEpoch(expiry.millisecondsSinceEpoch()).time().toString(QStringLiteral("HH:mm"));
}

// The parameters are taken by value because they must outlive the menu that started the action: a
// coroutine keeps its own copies across each wait, whereas references could dangle. The menu drops
// the returned task, which a QCoro task survives, so outcomes reach the user only through the
// callbacks.
QCoro::Task<void> runContactAction(ContactTileAction action, TrustedContactState contact, QPointer<QWidget> owner)
{
    const AppLocalizations& texts = l10n();
    const QString name = contact.name;
    switch (action) {
    case ContactTileAction::initDataBackup: {
        // The story receives the question as a function and decides when to ask it. The success
        // callback holds its own copy of the name and looks up the texts when it runs.
        auto running = storyInitDataBackupWithContact(
            contact,
            confirmWith(Question::entrustDataBackup, texts.contact_entrust_data_backup(),
                        texts.contact_entrust_data_backup_message(name)),
            [name](const SaveOutcome& outcome) { showSaved(l10n().contact_data_backup_sent(name), outcome); }, failed);
        co_await std::move(running);
        break;
    }
    case ContactTileAction::cancelDataBackup: {
        auto running = storyCancelDataBackupWithContact(
            contact,
            confirmWith(Question::revokeDataBackup, texts.contact_revoke_data_backup(),
                        texts.contact_revoke_data_backup_message(name)),
            [name](const SaveOutcome& outcome) { showSaved(l10n().contact_data_backup_revoked(name), outcome); },
            failed);
        co_await std::move(running);
        break;
    }
    case ContactTileAction::giveBackupOfMyMasterPassword: {
        // Handing the master-password backup over lets this person help reset the password: the
        // user confirms first, with the contact named, as before a recovery code is given.
        auto asking = showConfirmationDialog(Question::giveMasterPasswordBackup, texts.dialog_cancel(),
                                             texts.contact_give_password_backup_message(name), texts.dialog_proceed(),
                                             texts.contact_give_password_backup());
        // This story takes no confirmation function, so the question is asked here first. A
        // refusal leaves before the story starts, and neither a success nor a failure message
        // appears.
        if (!co_await std::move(asking)) {
            break;
        }
        auto running = storyInitMasterPasswordBackupWithContact(
            contact, [](const SaveOutcome& outcome) { showSaved(l10n().forgotten_password_activated(), outcome); },
            [] { showFailedWithReason(l10n().cannot_activate_forgotten_password_procedure(QString())); });
        co_await std::move(running);
        break;
    }
    case ContactTileAction::cancelMasterPasswordBackup: {
        auto running = storyCancelMasterPasswordBackupWithContact(
            contact,
            confirmWith(Question::revokeMasterPasswordBackup, texts.contact_revoke_password_backup(),
                        texts.contact_revoke_password_backup_message(name)),
            [name](const SaveOutcome& outcome) { showSaved(l10n().contact_password_backup_revoked(name), outcome); },
            failed);
        co_await std::move(running);
        break;
    }
    case ContactTileAction::generateDataBackupCode: {
        // Captured on its own for the check in the callback, which runs once the code exists. If
        // the list has been left or the contact removed by then, the code is not shown and no
        // message appears.
        const QString id = contact.id;
        auto running = storyGenerateContactDataBackupCode(
            contact, confirmIdentity(name),
            [owner, id, name](PhysicalDataTransferDTO code) {
                if (stillListed(owner, id)) {
                    navigateTo(std::make_unique<ContactBackupToRestoreScreen>(name, code.expirationDate,
                                                                              code.physicalTransferCodes));
                }
            },
            failed);
        co_await std::move(running);
        break;
    }
    case ContactTileAction::generateMasterPasswordBackupCode: {
        const QString id = contact.id;
        // Takes two questions, one about the identity of the person and one about the version of
        // the app they use.
        auto running = storyGenerateContactMasterPasswordBackupCode(
            contact, confirmIdentity(name), askContactVersion,
            [owner, id, name](PhysicalDataTransferDTO code) {
                if (stillListed(owner, id)) {
                    navigateTo(std::make_unique<ContactMasterPasswordToRestoreScreen>(name, code.expirationDate,
                                                                                      code.physicalTransferCodes));
                }
            },
            failed);
        co_await std::move(running);
        break;
    }
    case ContactTileAction::reinvite: {
        const QString id = contact.id;
        // No question is passed, so choosing the entry starts the new invitation directly. The
        // callback also receives the inviter's name, and this screen takes the codes before the
        // expiry, the reverse of the two recovery screens.
        auto running = storyReinviteTrustedContact(
            contact,
            [owner, id, name](PhysicalDataTransferDTO code, QString inviterName) {
                if (stillListed(owner, id)) {
                    navigateTo(std::make_unique<NewContactQRScreen>(name, inviterName, code.physicalTransferCodes,
                                                                    code.expirationDate));
                }
            },
            failed);
        co_await std::move(running);
        break;
    }
    case ContactTileAction::edit: {
        auto asking = showTextEditionDialog(texts.contact_new_name_label(), name);
        const std::optional<QString> newName = co_await std::move(asking);
        // Only a missing value, when the dialog gives no name, stops here. Any text it returns
        // goes to the story as it is.
        if (!newName) {
            break;
        }
        auto running = storyEditTrustedContactName(
            contact, *newName, [](const SaveOutcome& outcome) { showSaved(l10n().contact_updated(), outcome); },
            failed);
        co_await std::move(running);
        break;
    }
    case ContactTileAction::deleteContact: {
        const QString message = texts.contact_delete_message(name);
        const QString title = texts.contact_delete_title();
        auto running = storyDeleteTrustedContact(
            contact,
            [message, title]() -> QCoro::Task<bool> {
                auto asking = showDeletionConfirmationDialog(Question::deleteContact, message, title);
                co_return co_await std::move(asking);
            },
            [](const SaveOutcome& outcome) { showSaved(l10n().contact_deleted(), outcome); }, failed);
        co_await std::move(running);
        break;
    }
    }
}

} // namespace vornalis
