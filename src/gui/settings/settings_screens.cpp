/*
 * Builds the global and the vault settings screens from shared row helpers and connects each row
 * to a story, a dialog or another screen. Values flow one way: a control hands the user's choice
 * to a story through afterChange, and refreshValues writes the stored values back into the
 * controls, both when an observable changes and when the story ends. Renaming and deleting run as
 * coroutines that ask the user first and report the outcome in a toast. The global rows are one
 * widget, placed on both screens.
 */
#include "gui/settings/settings_screens.h"
#include "gui/settings/settings.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/stories/maker_pages/maker_pages_stories.h"
#include "business_logic/stories/security_features/autolock_stories.h"
#include "business_logic/stories/security_features/secure_clipboard_stories.h"
#include "business_logic/stories/vault_removal/delete_vault.h"
#include "business_logic/stories/vault_setup/rename_vault.h"
#include "gui/browser/browser.h"
#include "gui/exchange/exchange.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/settings/support_info_dialog.h"
#include "gui/settings/vault_password_screen.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/pdf_view_screen.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vornalis {

namespace {

const QString kRowStyle = QStringLiteral("QPushButton { text-align: left; padding: 12px 8px; font-size: 14px; }");

// A full-width row that acts when pressed: an icon, then its label.
QPushButton* makeSettingsRow(char16_t icon, const QString& label, QWidget* parent, const QColor& colour = QColor())
{
    // "&" would mark a shortcut letter on a button: it is doubled to show as written.
    QString text = label;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto* row = new QPushButton(iconText(icon) + QStringLiteral("   ") + text, parent);
    row->setProperty("flat", true);
    // Screen readers get the label as it was passed, without the doubled "&" and the icon
    // character.
    row->setAccessibleName(label);
    row->setCursor(Qt::PointingHandCursor);
    QString style = kRowStyle;
    // A default QColor is invalid, so a row created without a colour keeps the one from the theme.
    // For a valid one, a second rule is appended that changes only the text colour and leaves the
    // padding and alignment of the first.
    if (colour.isValid()) {
        style += QStringLiteral(" QPushButton { color: %1; }").arg(colour.name());
    }
    row->setStyleSheet(style);
    return row;
}

// A label with a switch at the end of the row; the switch carries the label as its name.
QCheckBox* addSwitchRow(QVBoxLayout* layout, const QString& label, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 8, 8, 8);
    auto* text = new QLabel(label, parent);
    text->setWordWrap(true);
    Theme::setTextRole(text, TextRole::RowTitle);
    auto* toggle = new QCheckBox(parent);
    toggle->setAccessibleName(label);
    // Ties the label to the switch: a shortcut letter in the label would move the focus to the
    // switch.
    text->setBuddy(toggle);
    row->addWidget(text, 1);
    row->addWidget(toggle);
    layout->addLayout(row);
    return toggle;
}

// A bold underlined link that opens a legal document.
QPushButton* makeLegalLink(const QString& label, void (*open)(), QWidget* parent)
{
    auto* link = new QPushButton(label, parent);
    link->setProperty("flat", true);
    link->setAccessibleName(label);
    link->setCursor(Qt::PointingHandCursor);
    link->setProperty("role", QStringLiteral("link"));
    // The lambda drops the checked flag that clicked carries, as the function behind the link
    // takes no argument. The link is also the context object, so the connection ends with it.
    QObject::connect(link, &QPushButton::clicked, link, [open] { open(); });
    return link;
}

// The links to the privacy policy and the terms, the version line, then a gap.
void addSettingsFooter(QVBoxLayout* layout, QWidget* parent)
{
    const AppLocalizations& texts = l10n();
    auto* footer = new QVBoxLayout;
    footer->setSpacing(12);
    footer->addWidget(makeLegalLink(texts.privacy_policy(), &openPrivacyPolicy, parent), 0, Qt::AlignHCenter);
    footer->addWidget(makeLegalLink(texts.terms_of_use(), &openTOS, parent), 0, Qt::AlignHCenter);
    auto* version = new QLabel(texts.version_line(QApplication::applicationVersion()), parent);
    Theme::setTextRole(version, TextRole::Footnote);
    footer->addWidget(version, 0, Qt::AlignHCenter);
    layout->addLayout(footer);
    layout->addSpacing(64);
}

} // namespace

// Builds the rows with a divider above the first and a gap below the last, so a screen can put the
// widget straight under its title or a heading. It depends on no vault, which lets both screens
// use it unchanged.
GlobalSettingsView::GlobalSettingsView(QWidget* parent) : QWidget(parent)
{
    const AppLocalizations& texts = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeDivider(this));

    m_browsers = makeSettingsRow(Icon::web, texts.filling_in_browsers(), this);
    connect(m_browsers, &QPushButton::clicked, this, [] { openBrowserExtensionList(); });
    layout->addWidget(m_browsers);
    layout->addWidget(makeDivider(this));

    // No desktop of this system can keep a window out of screenshots: instead of a switch that
    // would promise a protection that does not exist, the row says so.
    auto* capture = new QWidget(this);
    // The row is not a button, so it would be skipped by the Tab key. Taking the focus lets
    // keyboard and screen reader users reach it and hear its name and description.
    capture->setFocusPolicy(Qt::TabFocus);
    capture->setAccessibleName(texts.prevent_screenshots());
    capture->setAccessibleDescription(texts.screenshots_not_protectable());
    auto* captureLayout = new QVBoxLayout(capture);
    captureLayout->setContentsMargins(8, 12, 8, 12);
    auto* captureTitle =
        new QLabel(iconText(Icon::shield) + QStringLiteral("   ") + texts.prevent_screenshots(), capture);
    Theme::setTextRole(captureTitle, TextRole::Unavailable);
    auto* captureNote = new QLabel(texts.screenshots_not_protectable(), capture);
    captureNote->setWordWrap(true);
    Theme::setTextRole(captureNote, TextRole::Hint);
    captureLayout->addWidget(captureTitle);
    captureLayout->addWidget(captureNote);
    layout->addWidget(capture);
    layout->addWidget(makeDivider(this));

    auto* support = makeSettingsRow(Icon::info, texts.contact_support(), this);
    connect(support, &QPushButton::clicked, this, [] { showSupportInfoDialog(); });
    layout->addWidget(support);
    layout->addWidget(makeDivider(this));

    auto* notes = makeSettingsRow(Icon::link, texts.release_notes(), this);
    connect(notes, &QPushButton::clicked, this, [] { storyOpenReleaseNotes(); });
    layout->addWidget(notes);
    layout->addWidget(makeDivider(this));
    layout->addSpacing(128);
}

// Stacks the global rows and the footer on a scrolling page; the final stretch takes the spare
// height, so the rows stay at the top of a tall window.
SettingsScreen::SettingsScreen(QWidget* parent) : Screen(parent)
{
    QVBoxLayout* layout = makeScrollingPage(this, l10n().global_settings_title());
    m_global = new GlobalSettingsView(this);
    layout->addWidget(m_global);
    addSettingsFooter(layout, this);
    layout->addStretch(1);
}

QWidget* SettingsScreen::firstFocus() { return m_global->firstRow(); }

// The vault is read once, here: whether it is a pro vault decides which rows exist for the life of
// the screen. The name, the delay and the two switches are followed through subscriptions instead.
VaultSettingsScreen::VaultSettingsScreen(QWidget* parent) : Screen(parent)
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* layout = makeScrollingPage(this, texts.settings_title());
    layout->setSpacing(0);
    const std::optional<CurrentVault> vault = currentVault().value();
    // Without a current vault this is false, so the rename row is built; onRenamePressed checks
    // the vault again and does nothing when there is none.
    const bool isPro = vault && vault->isPro;

    auto* header = new QLabel(this);
    // It names the vault as the user named it.
    header->setTextFormat(Qt::PlainText);
    header->setWordWrap(true);
    Theme::setTextRole(header, TextRole::Heading);
    header->setStyleSheet(QStringLiteral("padding: 8px;"));
    const auto showName = [header] {
        header->setText(l10n().vault_settings_page_vault_settings(currentVaultNameState().value()));
    };
    subscribe(header, currentVaultNameState(), showName);
    // Fills the header now, without waiting for the name to change. A rename later reaches it
    // through the subscription.
    showName();
    layout->addWidget(header);
    layout->addWidget(makeDivider(this));

    m_password = makeSettingsRow(Icon::lock, texts.vault_password_and_biometry(), this);
    connect(m_password, &QPushButton::clicked, this, [] { navigateTo(std::make_unique<VaultPasswordScreen>()); });
    layout->addWidget(m_password);
    layout->addWidget(makeDivider(this));

    // The delay: its name and explanation, the drop-down at the end of the row.
    auto* delayRow = new QHBoxLayout;
    delayRow->setContentsMargins(8, 8, 8, 8);
    auto* delayTexts = new QVBoxLayout;
    auto* delayTitle = new QLabel(texts.autolock_delay(), this);
    Theme::setTextRole(delayTitle, TextRole::RowTitle);
    auto* delayNote = new QLabel(texts.autolock_delay_explanation(), this);
    delayNote->setWordWrap(true);
    Theme::setTextRole(delayNote, TextRole::Hint);
    delayTexts->addWidget(delayTitle);
    delayTexts->addWidget(delayNote);
    m_delay = new QComboBox(this);
    m_delay->setAccessibleName(texts.autolock_delay());
    m_delay->setAccessibleDescription(texts.autolock_delay_explanation());
    delayTitle->setBuddy(m_delay);
    for (const AutolockDelayChoice& choice : kAutolockDelayChoices) {
        // Each entry carries its delay in seconds as item data, and the label is for display only.
        // The entry at index 3 shows "5min" and carries 300.
        m_delay->addItem(QString::fromLatin1(choice.label), choice.seconds);
    }
    // Qt emits activated when the user picks an entry, not when setCurrentIndex is called, so
    // refreshValues does not start the story again. Picking index 4 reads 900 from the item data
    // and passes it to storySetAutolockDelay.
    connect(m_delay, &QComboBox::activated, this,
            [this](int index) { afterChange(storySetAutolockDelay(m_delay->itemData(index).toInt())); });
    delayRow->addLayout(delayTexts, 1);
    delayRow->addWidget(m_delay, 0, Qt::AlignVCenter);
    layout->addLayout(delayRow);
    layout->addWidget(makeDivider(this));

    m_session = addSwitchRow(layout, texts.autolock_with_session(), this);
    // clicked is emitted for a user's click and not by setChecked; with toggled, refreshValues
    // would call the story each time it changed the switch. The flag is the state after the click.
    connect(m_session, &QCheckBox::clicked, this,
            [this](bool on) { afterChange(storySetShouldAutolockWithSession(on)); });
    layout->addWidget(makeDivider(this));

    m_clipboard = addSwitchRow(layout, texts.secure_clipboard_setting(), this);
    connect(m_clipboard, &QCheckBox::clicked, this,
            [this](bool on) { afterChange(SecureClipboardPreferenceStories::changePref(on)); });
    layout->addWidget(makeDivider(this));

    // A pro vault gets no rename row, the same condition under which onRenamePressed returns
    // early.
    if (!isPro) {
        auto* rename = makeSettingsRow(Icon::pencil, texts.rename_vault(), this);
        connect(rename, &QPushButton::clicked, this, [this] { onRenamePressed(); });
        layout->addWidget(rename);
        layout->addWidget(makeDivider(this));
    }
    auto* exporting = makeSettingsRow(Icon::exit, texts.export_data(), this);
    connect(exporting, &QPushButton::clicked, this, [] { onExportDataPressed(); });
    layout->addWidget(exporting);
    layout->addWidget(makeDivider(this));
    auto* deletion = makeSettingsRow(Icon::deleteIcon, texts.delete_vault_on_device(), this, Theme::red());
    // The row only starts the coroutine; the confirmation is asked from within the story, so
    // nothing is deleted by the press alone.
    connect(deletion, &QPushButton::clicked, this, [this] { onDeletePressed(); });
    layout->addWidget(deletion);

    auto* globalHeader = new QLabel(texts.global_settings_header(), this);
    Theme::setTextRole(globalHeader, TextRole::Heading);
    globalHeader->setStyleSheet(QStringLiteral("padding: 24px 8px 8px 8px;"));
    layout->addWidget(globalHeader);
    layout->addWidget(new GlobalSettingsView(this));
    addSettingsFooter(layout, this);
    layout->addStretch(1);

    // Each of the three values refreshes all the controls. That is harmless, because writing a
    // value a control already shows changes nothing.
    subscribe(this, autolockDelayNotifier(), [this] { refreshValues(); });
    subscribe(this, shouldAutolockWithSessionState(), [this] { refreshValues(); });
    subscribe(this, SecureClipboardPreferenceStories::shouldUseSecureClipboardState(), [this] { refreshValues(); });
    refreshValues();
}

QWidget* VaultSettingsScreen::firstFocus() { return m_password; }

// Copies the stored values into the controls without calling a story. It serves for the first
// display, for published changes and for undoing a choice whose change failed.
void VaultSettingsScreen::refreshValues()
{
    {
        const QSignalBlocker blocking(m_delay);
        // findData looks up the seconds, not the label: 60 gives index 2. A stored delay absent
        // from kAutolockDelayChoices, such as 120, gives -1, and the box then shows no selection.
        m_delay->setCurrentIndex(m_delay->findData(autolockDelayNotifier().value()));
    }
    m_session->setChecked(shouldAutolockWithSessionState().value());
    m_clipboard->setChecked(SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value());
}

// Waits for a story that has already been started, then shows the stored values again. The control
// has moved to the user's choice before the story ends: if 300 is stored, the user picks 900 and
// the change fails, the box goes from index 4 back to index 3. The task is taken by value so that
// it lives in this coroutine while it waits.
QCoro::Task<void> VaultSettingsScreen::afterChange(QCoro::Task<void> change)
{
    // The user can leave the screen during the wait, so the member access afterwards goes through
    // a pointer that becomes null when the screen is destroyed.
    const QPointer<VaultSettingsScreen> self(this);
    co_await std::move(change);
    // A failed change publishes nothing: the control goes back to the stored value.
    if (self) {
        self->refreshValues();
    }
}

// Asks for a name, then renames. After the first wait it uses only local copies and no member, so
// it can finish even if the screen is gone.
QCoro::Task<void> VaultSettingsScreen::onRenamePressed()
{
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault || vault->isPro) {
        co_return;
    }
    // Taken before the dialog opens and passed to the story, so the rename targets the vault for
    // which the name was asked, even if the current vault changes meanwhile.
    const std::int64_t index = vault->index;
    const QString current = currentVaultNameState().value();
    auto asking = showTextEditionDialog(l10n().new_vault_name(), current,
                                        [current](const QString& name) -> std::optional<QString> {
                                            // The validator returns the message to show, or
                                            // nothing when the name is accepted. The present name
                                            // is let through first, since the vault itself already
                                            // uses it and it would count as taken.
                                            if (name != current && vaultListOrchestrator().isVaultNameTaken(name)) {
                                                return l10n().vault_name_taken(name);
                                            }
                                            return std::nullopt;
                                        });
    const std::optional<QString> name = co_await std::move(asking);
    // A cancelled dialog and an unchanged name both end here, without a toast.
    if (!name || *name == current) {
        co_return;
    }
    const QString chosen = *name;
    // The story has its own callback for a taken name, apart from the general error, so the
    // message can quote the chosen name. The copy in the lambda keeps that name available whenever
    // the callback runs.
    auto renaming = storyRenamePersoVault(
        chosen, [] { VornalisNotifications::error(l10n().an_error_occured()); },
        [] { VornalisNotifications::success(l10n().vault_edited()); },
        [chosen] { VornalisNotifications::error(l10n().vault_name_taken(chosen)); }, index);
    co_await std::move(renaming);
}

QCoro::Task<void> VaultSettingsScreen::onDeletePressed()
{
    const std::optional<CurrentVault> vault = currentVault().value();
    // Read before the story starts and captured by value, so the wording of the confirmation does
    // not depend on the current vault at the time it is asked.
    const bool isPro = vault && vault->isPro;
    auto deleting =
        storyDeleteUnlockedVault([] { VornalisNotifications::error(l10n().vault_deletion_failed()); },
                                 [] {
                                     // Back at the vault list before saying it is done.
                                     if (Navigator* shown = windowNavigator()) {
                                         shown->popToRoot();
                                     }
                                     VornalisNotifications::success(l10n().vault_deleted());
                                 },
                                 [isPro] {
                                     const AppLocalizations& texts = l10n();
                                     // The dialog's task is returned to the story, which decides
                                     // what follows from the answer.
                                     return showDeletionConfirmationDialog(Question::deleteVault,
                                                                           isPro ? texts.remove_pro_vault_message()
                                                                                 : texts.remove_vault_message(),
                                                                           texts.remove_vault_title());
                                 });
    co_await std::move(deleting);
}

void useVaultClipboardPreference(QObject* owner)
{
    const auto load = [] { SecureClipboardPreferenceStories::useVaultClipboardPreference(currentVault().value()); };
    subscribe(owner, currentVault(), load);
    // The subscription covers later changes of vault; this call covers the vault that is current
    // now. With no current vault the story receives an empty optional.
    load();
}

// Each call builds a new screen, so its controls start from the values stored at that moment. The
// unique_ptr hands the screen over to the navigation.
void openSettings() { navigateTo(std::make_unique<SettingsScreen>()); }

void openVaultSettings() { navigateTo(std::make_unique<VaultSettingsScreen>()); }

} // namespace vornalis
