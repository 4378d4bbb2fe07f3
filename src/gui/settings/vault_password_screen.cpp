/*
 * Shows the password, biometric and forgotten-password controls that fit the current vault. The
 * page is drawn again as a whole: subscriptions call rebuild, which compares the string from
 * shownState with the last one drawn and, if it differs, empties the column and fills it anew.
 * Buttons start coroutines that confirm or prove the owner where needed, call a story and show the
 * outcome in a toast. Since any wait can outlast the screen, those that touch it afterwards hold a
 * QPointer.
 */
#include "gui/settings/vault_password_screen.h"
#include "gui/settings/settings.h"

#include "gui/contacts/contacts.h"
#include "gui/kit/text_label.h"
#include "gui/kit/warning_container.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/biometry_state.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "business_logic/stories/master_password/master_password_stories.h"
#include "business_logic/stories/trusted_contact/trusted_contact_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/column_rebuild.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/settings/biometry_sheet.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/password_dialog.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

QPushButton* makePasswordButton(const QString& text, QWidget* parent, const QColor& colour = QColor())
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("role", QStringLiteral("raised"));
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // Room for the focus frame around the text.
    QString style = QStringLiteral("QPushButton { padding: 10px 16px; }");
    // Without a valid colour the button keeps the background of its "raised" role; the remove
    // button passes one to stand out.
    if (colour.isValid()) {
        style += QStringLiteral(" QPushButton { background: %1; }").arg(colour.name());
    }
    button->setStyleSheet(style);
    return button;
}

// The translated failure, or "An error occured." without one.
QString passwordFailureText(std::exception_ptr error) { return errorSentence(error); }

} // namespace

// Hands the story everything it needs from the interface: how to ask for the password, how to
// offer biometrics and how to report success or failure. It depends on no screen, so other
// features can call it; a caller that has to update itself does so in `onDone`, which runs on
// success only.
QCoro::Task<void> onDefinePasswordPressed(std::function<void()> onDone)
{
    DefineMasterPasswordCallbacks callbacks;
    callbacks.askNewPassword = askNewMasterPassword;
    callbacks.onSuccess = [onDone](const SaveOutcome& outcome) {
        showSaved(l10n().password_saved(), outcome);
        // An empty `onDone` is allowed; calling an empty std::function would throw.
        if (onDone) {
            onDone();
        }
    };
    callbacks.onProposeBiometry = [] { showBiometrySheet(); };
    callbacks.onError = [](std::exception_ptr error) {
        VornalisNotifications::error(l10n().password_not_set(errorSentence(error)));
    };
    auto defining = storyDefineMasterPassword(std::move(callbacks));
    co_await std::move(defining);
}

VaultPasswordScreen::VaultPasswordScreen(QWidget* parent) : Screen(parent)
{
    QVBoxLayout* page = makeScrollingPage(this, l10n().vault_password_and_biometry());
    // The changing part has its own widget and layout, so that rebuild can empty it without
    // touching the page's title or the stretch below.
    m_body = new QWidget(this);
    m_layout = new QVBoxLayout(m_body);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    page->addWidget(m_body);
    page->addStretch(1);
    // Every value the screen shows: a change redraws it. Whether the vault has a password is not
    // observable; the vault state counter moves when it changes.
    subscribe(this, currentVault(), [this] { rebuild(); });
    subscribe(this, vaultStateUpdateCounter(), [this] { rebuild(); });
    subscribe(this, biometryEnabledForCurrentVaultState(), [this] { rebuild(); });
    subscribe(this, devicesWithDifferentMasterPasswordState(), [this] { rebuild(); });
    subscribe(this, trustedContactListState(), [this] { rebuild(); });
    // The first drawing; m_built is still false, so it is not skipped.
    rebuild();
}

// Null when there is no current vault, as rebuild then creates no button.
QWidget* VaultPasswordScreen::firstFocus() { return m_first; }

// Condenses into one string the values on which the drawn page depends. A value that rebuild
// starts to use must be added here too, or its change alone would not redraw the page. Vault 2,
// not pro, with a password, biometrics available but off, and no devices or contacts, gives the
// parts 2, 0, 1, 1, 0. Without a vault the string is empty.
QString VaultPasswordScreen::shownState() const
{
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) {
        return QString();
    }
    QStringList parts{QString::number(vault->index), QString::number(vault->isPro),
                      QString::number(hasPassword(*vault)), QString::number(isBiometryAvailable()),
                      QString::number(biometryEnabledForCurrentVaultState().value())};
    parts += devicesWithDifferentMasterPasswordState().value();
    for (const TrustedContactStatePtr& contact : trustedContactListState().value()) {
        parts << contact->id << contact->name << QString::number(contact->invitationPending)
              << QString::number(contact->hasMyMasterPasswordBackup);
    }
    // The separator is a control character, not expected in a name, that keeps neighbouring parts
    // apart. Joined without one, id "1" with name "2a" and id "12" with name "a" would give the
    // same text, and the change would be missed.
    return parts.join(QChar(0x1f));
}

void VaultPasswordScreen::rebuild()
{
    // Redrawn only when what it shows changed, so the keyboard focus stays where it is.
    const QString state = shownState();
    // m_built is needed besides the comparison: the first time, without a vault, the new state is
    // an empty string and could equal the initial m_shownState. Clearing m_built also forces a
    // redraw, which onBiometrySwitched uses.
    if (m_built && state == m_shownState) {
        return;
    }
    m_built = true;
    m_shownState = state;
    // Must be read before the column is cleared, because the focused button goes away with the old
    // content.
    const bool hadFocus = m_body->isAncestorOf(QApplication::focusWidget());
    clearColumn(m_body, m_layout);
    // The old pointer refers to a button of the cleared column. Resetting it here also covers the
    // return below, when there is no vault and no new button takes its place.
    m_first = nullptr;
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) {
        return;
    }
    const AppLocalizations& texts = l10n();
    const bool withPassword = hasPassword(*vault);
    QWidget* body = m_body;
    // A pro vault can only change its password: it gets neither the remove button nor the
    // forgotten-password section. The biometric row further down applies to both kinds.
    if (vault->isPro) {
        m_layout->addWidget(makeLabel(TextRole::Paragraph, texts.pro_password_explanation(), body));
        auto* edit = makePasswordButton(texts.edit_master_password(), body);
        connect(edit, &QPushButton::clicked, this, [this] { onEditPressed(); });
        m_layout->addWidget(edit, 0, Qt::AlignLeft);
        m_first = edit;
    } else {
        m_layout->addWidget(makeLabel(TextRole::Paragraph, texts.perso_password_explanation(), body));
        if (withPassword) {
            const QStringList devices = devicesWithDifferentMasterPasswordState().value();
            // The warning lists one device per line and appears only if at least one device has a
            // different password.
            if (!devices.isEmpty()) {
                auto* text = makeLabel(TextRole::Paragraph,
                                       texts.devices_with_other_password_warning() + QLatin1Char('\n')
                                           + devices.join(QLatin1Char('\n')),
                                       body);
                m_layout->addWidget(new WarningContainer(text, body), 0, Qt::AlignHCenter);
            }
            auto* edit = makePasswordButton(texts.edit_master_password(), body);
            connect(edit, &QPushButton::clicked, this, [this] { onEditPressed(); });
            auto* remove = makePasswordButton(texts.remove_password_locking(), body, Theme::orange());
            connect(remove, &QPushButton::clicked, this, [this] { onRemovePressed(); });
            m_layout->addWidget(edit, 0, Qt::AlignLeft);
            m_layout->addWidget(remove, 0, Qt::AlignLeft);
            m_first = edit;
        } else {
            auto* define = makePasswordButton(texts.define_a_master_password(), body);
            connect(define, &QPushButton::clicked, this, [this] { onDefinePressed(); });
            m_layout->addWidget(define, 0, Qt::AlignLeft);
            m_first = define;
        }
    }
    // The switch needs both a master password and a device with biometrics; if either is missing,
    // the row is left out rather than disabled.
    if (withPassword && isBiometryAvailable()) {
        m_layout->addWidget(makeDivider(body));
        auto* row = new QWidget(body);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* label =
            new QLabel(iconText(Icon::fingerprint) + QStringLiteral("  ") + texts.biometric_authentication(), row);
        auto* toggle = new QCheckBox(row);
        toggle->setAccessibleName(texts.biometric_authentication());
        toggle->setChecked(biometryEnabledForCurrentVaultState().value());
        // Connected to clicked, which setChecked does not emit, so showing the stored state never
        // counts as a request to change it.
        connect(toggle, &QCheckBox::clicked, this, [this](bool on) { onBiometrySwitched(on); });
        rowLayout->addWidget(label, 1);
        rowLayout->addWidget(toggle);
        m_layout->addWidget(row);
    }
    if (!vault->isPro && withPassword) {
        addForgottenPasswordSection();
    }
    // Comes before the focus is set, since Qt gives the focus at once only to a visible widget.
    showNewChildren(m_body);
    // The focus goes to the first button, as the one that had it no longer exists. If the focus
    // was outside the column, it is left alone.
    if (hadFocus && m_first) {
        m_first->setFocus();
    }
}

// Adds the section for a vault that is not pro and has a password, the only case in which rebuild
// calls it. Contacts are split into those who hold a backup of the master password and those who
// could. One pending contact, one holder and one other give a single holder row and the button to
// add another.
void VaultPasswordScreen::addForgottenPasswordSection()
{
    const AppLocalizations& texts = l10n();
    QWidget* body = m_body;
    QList<TrustedContactStatePtr> holders;
    QList<TrustedContactStatePtr> candidates;
    for (const TrustedContactStatePtr& contact : trustedContactListState().value()) {
        // A contact whose invitation is pending belongs to neither list, so a vault with only such
        // contacts shows the same text as one with none.
        if (contact->invitationPending) {
            continue;
        }
        (contact->hasMyMasterPasswordBackup ? holders : candidates).append(contact);
    }
    m_layout->addWidget(makeDivider(body));
    auto* heading = makeLabel(TextRole::Heading, texts.forgotten_password_heading(), body);
    m_layout->addWidget(heading);
    if (holders.isEmpty() && candidates.isEmpty()) {
        m_layout->addWidget(makeLabel(TextRole::Paragraph, texts.no_trusted_contact_yet(), body));
        return;
    }
    // There is someone to choose but nobody holds a backup yet, so the section offers activation
    // only.
    if (holders.isEmpty()) {
        m_layout->addWidget(makeLabel(TextRole::Paragraph, texts.forgotten_password_not_activated(), body));
        auto* activate = makePasswordButton(texts.activate_forgotten_password(), body);
        connect(activate, &QPushButton::clicked, this, [this] { onActivatePressed(); });
        m_layout->addWidget(activate, 0, Qt::AlignLeft);
        return;
    }
    m_layout->addWidget(makeLabel(TextRole::Paragraph, texts.forgotten_password_holders(), body));
    for (const TrustedContactStatePtr& holder : holders) {
        auto* row = new QWidget(body);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(makeLabel(TextRole::Paragraph, holder->name, row), 1);
        auto* deactivate = makeIconButton(Icon::deleteIcon, texts.deactivate_forgotten_password(), row);
        // Copied out of the contact, because the click comes long after this loop, when the
        // contact's state may have changed.
        const QString id = holder->id;
        const QString name = holder->name;
        connect(deactivate, &QToolButton::clicked, this, [this, id, name] { onDeactivatePressed(id, name); });
        rowLayout->addWidget(deactivate);
        m_layout->addWidget(row);
    }
    // When each accepted contact already holds a backup, there is nobody left to add and the
    // button is left out.
    if (!candidates.isEmpty()) {
        auto* add = makePasswordButton(texts.add_another_contact(), body);
        connect(add, &QPushButton::clicked, this, [this] { onActivatePressed(); });
        m_layout->addWidget(add, 0, Qt::AlignLeft);
    }
}

// Starts the definition without asking for proof of ownership, as its button is shown only when
// the vault has no password yet.
QCoro::Task<void> VaultPasswordScreen::onDefinePressed()
{
    const QPointer<VaultPasswordScreen> self(this);
    auto defining = onDefinePasswordPressed([self] {
        // Having a password is not observable, so the screen is asked directly to look again. If a
        // subscription has already redrawn it, the state is the same and rebuild returns early.
        if (self) {
            self->rebuild();
        }
    });
    co_await std::move(defining);
}

// Proves the owner first, then follows the same path as defining a first password.
QCoro::Task<void> VaultPasswordScreen::onEditPressed()
{
    const QPointer<VaultPasswordScreen> self(this);
    auto proving = authenticateVaultOwner();
    const bool proved = co_await std::move(proving);
    // `self` is tested before it is used, since the screen can be destroyed while the proof is
    // asked. A screen that is no longer attached to a navigator stops here as well.
    if (!proved || !self || !self->navigator()) {
        co_return;
    }
    auto defining = onDefinePasswordPressed([self] {
        if (self) {
            self->rebuild();
        }
    });
    co_await std::move(defining);
}

// Goes through two waits in order, the confirmation and then the proof of ownership, and calls the
// story only after both have succeeded. Refusing either one ends it without a change or a toast.
QCoro::Task<void> VaultPasswordScreen::onRemovePressed()
{
    const QPointer<VaultPasswordScreen> self(this);
    const AppLocalizations& texts = l10n();
    auto confirming =
        showConfirmationDialog(Question::removeVaultPassword, texts.dialog_cancel(), texts.remove_password_message(),
                               texts.dialog_continue(), texts.warning_title());
    const bool confirmed = co_await std::move(confirming);
    // The same checks follow each wait, because the screen may disappear during either of them.
    if (!confirmed || !self || !self->navigator()) {
        co_return;
    }
    auto proving = authenticateVaultOwner();
    const bool proved = co_await std::move(proving);
    if (!proved || !self || !self->navigator()) {
        co_return;
    }
    RemoveMasterPasswordCallbacks callbacks;
    callbacks.onSuccess = [self](const SaveOutcome& outcome) {
        // Only the redraw depends on the screen; the message that the password was removed is
        // shown even if the user has left.
        if (self) {
            self->rebuild();
        }
        showSaved(l10n().password_removed(), outcome);
    };
    callbacks.onError = [](std::exception_ptr error) {
        VornalisNotifications::error(l10n().cannot_remove_password() + QStringLiteral(": ")
                                     + passwordFailureText(error));
    };
    auto removing = storyRemoveMasterPassword(std::move(callbacks));
    co_await std::move(removing);
}

// The switch has already moved when this runs, so the page has to be corrected afterwards if the
// story fails.
QCoro::Task<void> VaultPasswordScreen::onBiometrySwitched(bool on)
{
    const QPointer<VaultPasswordScreen> self(this);
    if (on) {
        auto enabling = enableBiometryForCurrentVault(
            [](std::exception_ptr) { VornalisNotifications::error(l10n().biometry_activation_failed()); },
            [] { VornalisNotifications::success(l10n().biometry_activated()); });
        co_await std::move(enabling);
    } else {
        auto disabling = disableBiometryForCurrentVault(
            [](std::exception_ptr) { VornalisNotifications::error(l10n().biometry_disable_failed()); },
            [] { VornalisNotifications::success(l10n().biometry_disabled()); });
        co_await std::move(disabling);
    }
    // A failure changes nothing: the switch shows the state again.
    if (self) {
        // After a failure the stored state is unchanged, so rebuild would find the same string and
        // leave the switch where the user put it. With biometrics off and a failed activation, for
        // example, it would stay on. Clearing m_built forces a new switch that is set from the
        // stored value.
        self->m_built = false;
        self->rebuild();
    }
}

// Serves both the first activation and the addition of another contact. It does not redraw the
// page itself: a change in the contact list does that through the subscription.
QCoro::Task<void> VaultPasswordScreen::onActivatePressed()
{
    auto activating = storyActivatForgottenPasswordProcedure(
        [] {
            // Built when the story asks for a contact, so it reflects the list at that moment
            // rather than when the page was drawn. The condition is the one that makes a candidate
            // in addForgottenPasswordSection, and the two must stay alike.
            QList<std::pair<QString, QString>> candidates;
            for (const TrustedContactStatePtr& contact : trustedContactListState().value()) {
                if (!contact->invitationPending && !contact->hasMyMasterPasswordBackup) {
                    candidates.append({contact->id, contact->name});
                }
            }
            return showTrustedContactPicker(candidates);
        },
        [] { VornalisNotifications::success(l10n().forgotten_password_activated()); },
        [](std::exception_ptr error) {
            VornalisNotifications::error(
                l10n().cannot_activate_forgotten_password_procedure(passwordFailureText(error)));
        });
    co_await std::move(activating);
}

// The id and name are taken by value, so the coroutine owns them. A redraw during the wait can
// delete the row's button together with the lambda that held the originals, and references to
// those would then dangle.
QCoro::Task<void> VaultPasswordScreen::onDeactivatePressed(QString contactId, QString contactName)
{
    auto deactivating = storyDeactivatForgottenPasswordProcedure(
        contactId,
        [contactName] {
            const AppLocalizations& texts = l10n();
            return showConfirmationDialog(Question::deactivateForgottenPasswordProcedure, texts.dialog_cancel(),
                                          texts.forgotten_password_procedure_deactivation_message(contactName),
                                          texts.dialog_proceed(), texts.forgotten_password_deactivation_title());
        },
        [] { VornalisNotifications::success(l10n().forgotten_password_deactivated()); },
        [](std::exception_ptr error) {
            VornalisNotifications::error(
                l10n().cannot_deactivate_forgotten_password_procedure(passwordFailureText(error)));
        });
    co_await std::move(deactivating);
}

} // namespace vornalis
