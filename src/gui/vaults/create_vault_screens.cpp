/*
 * Leads the user through adding a vault: its kind, the way to get a personal one, then the name
 * and the agreement to the terms. The two choice steps build their radios with addChoice and, on
 * Continue, open a screen according to the ticked one; the organisation vault leaves this path
 * through startProVaultSetup. The order of the addChoice calls matters, because the choices are
 * later read by position. The last step passes the name to storyCreatePersoVault, whose callbacks
 * report the outcome and open the vault screen.
 */
#include "gui/vaults/create_vault_screens.h"

#include "gui/shell/pdf_view_screen.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/stories/perso_vault/create_perso_vault_story.h"
#include "gui/contacts/contacts.h"
#include "gui/devices/devices.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/text_label.h"
#include "gui/kit/vault_name_field.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/organisation/organisation.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"
#include "gui/vaults/vault_screen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

// The frame takes over both the radio and the content by reparenting them, so callers may create
// them without a parent and Qt deletes them with the frame.
VaultSetupRadio::VaultSetupRadio(QRadioButton* radio, QWidget* content, QWidget* parent)
    : QFrame(parent), m_radio(radio), m_card(new QFrame(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    radio->setParent(this);
    row->addWidget(radio, 0, Qt::AlignVCenter);
    m_card->setProperty("role", QStringLiteral("card"));
    auto* inner = new QVBoxLayout(m_card);
    inner->setContentsMargins(12, 12, 12, 12);
    content->setParent(m_card);
    inner->addWidget(content);
    row->addWidget(m_card, 1);
    // toggled also fires when the group unticks this radio because another was chosen, which is
    // how the old card loses its border.
    connect(radio, &QRadioButton::toggled, this, [this] { sync(); });
    // addChoice ticks the first radio before building this frame, so its toggled signal has
    // already passed and the state must be read here.
    sync();
}

// Receives the presses that the radio and the card's content do not take themselves. Pressing a
// card already chosen changes nothing but the focus.
void VaultSetupRadio::mousePressEvent(QMouseEvent* event)
{
    m_radio->setChecked(true);
    m_radio->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void VaultSetupRadio::sync()
{
    m_card->setProperty("selected", m_radio->isChecked());
    // Qt does not reapply style sheet rules by itself when a dynamic property changes; unpolish
    // and polish make it match the rules on "selected" again.
    m_card->style()->unpolish(m_card);
    m_card->style()->polish(m_card);
}

namespace {

// The kind of vault, with its coloured chip and its description.
QWidget* kindCard(const QString& label, const QString& description, const QColor& colour)
{
    // Created without a parent: VaultSetupRadio adopts it when addChoice wraps it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* chip = new QLabel(label, content);
    // name() gives the colour as #rrggbb, a form style sheets accept; pure red would give #ff0000.
    chip->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: bold; font-size: 12px; "
                                       "border-radius: 4px; padding: 2px 6px;")
                            .arg(colour.name()));
    // The left alignment keeps the chip as wide as its text instead of stretching it across the
    // card.
    column->addWidget(chip, 0, Qt::AlignLeft);
    column->addWidget(makeLabel(TextRole::Caption, description, content));
    return content;
}

} // namespace

QRadioButton* CreateVaultChoiceScreen::addChoice(const QString& name, QWidget* card)
{
    auto* radio = new QRadioButton;
    radio->setAccessibleName(name);
    // Only the first choice finds the list empty, so a step opens with exactly one radio ticked.
    if (m_choices.isEmpty()) {
        radio->setChecked(true);
    }
    body()->addWidget(new VaultSetupRadio(radio, card, bodyWidget()));
    // Qt makes radios exclude each other by themselves only among siblings, and these have
    // different parents, so the group does it.
    if (!m_group) {
        m_group = new QButtonGroup(this);
    }
    m_group->addButton(radio);
    m_choices.append(radio);
    Theme::goesOnWith(radio, continueButton());
    return radio;
}

// The chosen radio, as a group of radios takes the keyboard: coming back to the step (Escape, Back)
// the keyboard is on what the user chose, where Return goes on with it, never on another choice
// that Return would pick instead.
QWidget* CreateVaultChoiceScreen::firstFocus() { return m_choices.isEmpty() ? nullptr : m_choices[chosenIndex()]; }

// Falls back to 0 when nothing is ticked, even with no choices at all, which is why firstFocus
// checks for an empty list before indexing.
int CreateVaultChoiceScreen::chosenIndex() const
{
    for (int i = 0; i < m_choices.size(); ++i) {
        if (m_choices[i]->isChecked()) {
            return i;
        }
    }
    return 0;
}

void CreateVaultChoiceScreen::onContinue()
{
    if (Navigator* holder = navigator()) {
        // nextScreen() is asked only now, so it reads the radios as they stand when the user
        // continues.
        holder->navigateTo(nextScreen());
    }
}

CreateVaultScreen::CreateVaultScreen(QWidget* parent) : CreateVaultChoiceScreen(parent)
{
    const AppLocalizations& texts = l10n();
    body()->addSpacing(48);
    auto* title = makeLabel(TextRole::Title, texts.vault_setup(), bodyWidget());
    body()->addWidget(title);
    // Added first, so it has position 0 and is ticked at the start; the organisation vault gets
    // position 1, which onContinue tests for.
    addChoice(texts.personal_vault_label(),
              kindCard(texts.personal_vault_label(), texts.personal_vault_description(), Theme::blue()));
    addChoice(texts.pro_vault_label(),
              kindCard(texts.pro_vault_label(), texts.pro_vault_description(), Theme::orange()));
    setUp(texts.cancel(), texts.continue_label());
}

// Cancel leaves the whole set-up for the root screen rather than going back one step.
void CreateVaultScreen::onBack()
{
    if (Navigator* holder = navigator()) {
        holder->popToRoot();
    }
}

// The second choice is the organisation vault, whose set-up starts from a pre-configuration
// check rather than from a screen of its own.
void CreateVaultScreen::onContinue()
{
    if (chosenIndex() == 1) {
        startProVaultSetup();
        return;
    }
    CreateVaultChoiceScreen::onContinue();
}

// Reached only for the personal vault, since onContinue handles the other choice before asking for
// a screen.
std::unique_ptr<Screen> CreateVaultScreen::nextScreen() { return std::make_unique<CreatePersoVaultScreen>(); }

CreatePersoVaultScreen::CreatePersoVaultScreen(QWidget* parent) : CreateVaultChoiceScreen(parent)
{
    const AppLocalizations& texts = l10n();
    body()->addSpacing(24);
    body()->addWidget(makeLabel(TextRole::Subtitle, texts.new_to_vornalis(), bodyWidget()));
    // The three choices get positions 0, 1 and 2 in the order of these calls, and nextScreen
    // relies on it: a new choice put between them would shift the later ones.
    addChoice(texts.create_virgin_vault(), makeLabel(TextRole::Body, texts.create_virgin_vault(), nullptr));
    body()->addSpacing(12);
    body()->addWidget(makeLabel(TextRole::Subtitle, texts.already_vornaliser(), bodyWidget()));
    addChoice(texts.sync_existing_vault(), makeLabel(TextRole::Body, texts.sync_existing_vault(), nullptr));
    addChoice(texts.recover_vault(), makeLabel(TextRole::Body, texts.recover_vault(), nullptr));
    setUp(texts.back(), texts.continue_label());
}

std::unique_ptr<Screen> CreatePersoVaultScreen::nextScreen()
{
    // With the recovery radio ticked, position 1 is off and position 2 is on, so the recovery
    // screen opens. When neither is on, the choice is the new empty vault.
    if (m_choices.value(1)->isChecked()) {
        return makeVaultPairingScreen();
    }
    if (m_choices.value(2)->isChecked()) {
        return makeVaultRecoveryScreen();
    }
    return std::make_unique<CreateVirginVaultScreen>();
}

CreateVirginVaultScreen::CreateVirginVaultScreen(QWidget* parent) : CreateVaultScaffold(parent)
{
    const AppLocalizations& texts = l10n();
    body()->addSpacing(48);
    const VaultNameField nameField = addVaultNameField(body(), bodyWidget());
    m_name = nameField.field;
    m_nameError = nameField.error;
    // The box ticks the agreement; the link beside it opens the terms themselves.
    auto* termsRow = new QHBoxLayout;
    termsRow->setSpacing(0);
    m_terms = new QCheckBox(texts.agree_terms_prefix().trimmed(), bodyWidget());
    // Uses the prefix untrimmed, so that a space at its end still parts it from the link text when
    // read aloud.
    m_terms->setAccessibleName(texts.agree_terms_prefix() + texts.agree_terms_link());
    m_termsLink = new QPushButton(texts.agree_terms_link(), bodyWidget());
    m_termsLink->setFlat(true);
    m_termsLink->setCursor(Qt::PointingHandCursor);
    m_termsLink->setProperty("role", QStringLiteral("link"));
    m_termsLink->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; text-align: left; }"));
    connect(m_termsLink, &QPushButton::clicked, this, [] { openTOS(); });
    // Return on the box finishes, as in the name field: only Space ticks it.
    Theme::goesOnWith(m_terms, continueButton());
    termsRow->addWidget(m_terms);
    termsRow->addWidget(m_termsLink);
    termsRow->addStretch(1);
    body()->addLayout(termsRow);
    // The privacy policy line: an information icon, then the link to the policy itself.
    auto* privacyRow = new QHBoxLayout;
    privacyRow->setSpacing(4);
    auto* info = new QLabel(iconText(Icon::info), bodyWidget());
    info->setFont(Theme::iconFont(20));
    auto* privacyText = new QLabel(texts.privacy_policy_tile_prefix().trimmed(), bodyWidget());
    auto* privacyLink = new QPushButton(texts.privacy_policy_tile_link(), bodyWidget());
    privacyLink->setObjectName(QStringLiteral("privacyPolicyLink"));
    privacyLink->setAccessibleName(texts.privacy_policy_tile_prefix() + texts.privacy_policy_tile_link());
    privacyLink->setFlat(true);
    privacyLink->setCursor(Qt::PointingHandCursor);
    privacyLink->setProperty("role", QStringLiteral("link"));
    privacyLink->setStyleSheet(m_termsLink->styleSheet());
    connect(privacyLink, &QPushButton::clicked, this, [] { openPrivacyPolicy(); });
    privacyRow->addWidget(info);
    privacyRow->addWidget(privacyText);
    privacyRow->addWidget(privacyLink);
    privacyRow->addStretch(1);
    body()->addLayout(privacyRow);
    setUp(texts.back(), texts.finish());
    // Each call places its second widget right after its first, so the chain is built from front
    // to back: name, box, terms link, privacy link, back button.
    setTabOrder(m_name, m_terms);
    setTabOrder(m_terms, m_termsLink);
    setTabOrder(m_termsLink, privacyLink);
    setTabOrder(privacyLink, backButton());

    connect(m_name, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_terms, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        // Return must respect the button's state: onContinue does not look at the terms box
        // itself, so without this test Return would create a vault without the agreement.
        if (continueButton()->isEnabled()) {
            onContinue();
        }
    });
    // Sets the button's first state; with an empty name or an unticked box it starts disabled.
    refresh();
}

QWidget* CreateVirginVaultScreen::firstFocus() { return m_name; }

// A name typed and not yet made into a vault.
bool CreateVirginVaultScreen::hasUnsavedChanges() const { return !m_creating && !m_name->text().isEmpty(); }

// Must run after every change to the name, the box or m_creating, since nothing else here updates
// the button.
void CreateVirginVaultScreen::refresh()
{
    continueButton()->setEnabled(!m_name->text().isEmpty() && m_terms->isChecked() && !m_creating);
}

void CreateVirginVaultScreen::onContinue()
{
    // A name that is not empty enables the button but can still be refused by vaultNameError, so
    // it is checked again before anything is created.
    if (m_creating || vaultNameError(m_name->text())) {
        return;
    }
    create(m_name->text());
}

// The name is taken by value, so the coroutine keeps its own copy across the await, whatever
// happens to the field.
QCoro::Task<void> CreateVirginVaultScreen::create(QString name)
{
    const QPointer<CreateVirginVaultScreen> self(this);
    // Set before the first suspension, so a second click or Return finds creation running and does
    // nothing.
    m_creating = true;
    refresh();
    CreatePersoVaultCallbacks callbacks;
    callbacks.onNameTaken = [](const QString& taken) { VornalisNotifications::error(l10n().vault_name_taken(taken)); };
    // The success message needs no page, so it is shown even if the user has left; only the
    // navigation depends on self.
    callbacks.onVaultCreated = [self](const QString& created) {
        VornalisNotifications::success(l10n().vault_created(created));
        if (self && self->navigator()) {
            self->navigator()->popToRoot();
        }
    };
    // Captures nothing and uses the free navigateTo, because onVaultCreated may already have
    // popped this page.
    callbacks.onSuccess = [] {
        navigateTo(std::make_unique<VaultScreen>(VaultScreenOptions{.promptPasswordSetup = true}));
    };
    callbacks.onVornalisError = [](std::exception_ptr error) { VornalisNotifications::error(errorSentence(error)); };
    callbacks.onOtherError = [] { VornalisNotifications::error(l10n().an_error_occured()); };
    auto creating = storyCreatePersoVault(name, std::move(callbacks));
    co_await std::move(creating);
    // After a failure the page is still there, with the typed name in place, and the button is
    // enabled again for another try. After a success it has usually been popped, and touching its
    // members would be invalid.
    if (self) {
        m_creating = false;
        refresh();
    }
}

} // namespace vornalis
