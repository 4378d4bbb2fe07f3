#include "gui/shell/create_master_password_screen.h"

#include "business_logic/services/generators/passphrase.h"
#include "business_logic/services/strength/master_password_validator.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/obscure_text_button.h"
#include "gui/kit/steady_label.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

QLineEdit* secretField(const QString& name, QWidget* parent, QVBoxLayout* layout)
{
    auto* label = new QLabel(name, parent);
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setAccessibleName(name);
    label->setBuddy(field);
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(new ObscureTextButton(field, l10n().password_field_name(), parent));
    layout->addWidget(label);
    layout->addLayout(row);
    return field;
}

// The refusals the rules line may show: an emptied field, every rule unmet at once (when special
// characters are required), or characters outside the allowed set.
QStringList possibleRefusals(bool requireSpecialCharacters)
{
    const auto texts = MasterPasswordValidatorTexts::forLanguage(l10n().localeName());
    QStringList possible{texts.required, texts.unauthorizedCharacters + QStringLiteral(" \u00a7")};
    if (requireSpecialCharacters) {
        possible.append(QStringList{texts.missingUppercase, texts.missingLowercase, texts.missingNumber,
                                    texts.missingSpecialCharacter, texts.tooShort}
                            .join(QLatin1Char('\n')));
    }
    return possible;
}

// The invitation above the passphrase: as wide as its text on one line wherever the page has the
// room, and wrapped only where it has not (a word-wrapped label otherwise asks for a narrow column
// of its own choosing, three lines at 800x600).
class InspirationPrompt : public QLabel {
public:
    InspirationPrompt(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }
    QSize sizeHint() const override
    {
        // Measured as the label lays its text out.
        const QMargins margins = contentsMargins();
        const QRect line =
            fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::TextWordWrap, text());
        const int oneLine = line.width() + margins.left() + margins.right() + 2 * margin() + 1;
        return {oneLine, heightForWidth(oneLine)};
    }
};

} // namespace

class MasterPasswordStrengthWidget::Bar : public QWidget {
public:
    explicit Bar(QWidget* parent) : QWidget(parent) { setFixedHeight(32); }
    void setScore(int score)
    {
        m_value = 0.1 + std::clamp(score, 0, 4) / 4.0 * 0.9;
        m_label = labelFor(score);
        setAccessibleName(m_label);
        update();
    }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor teal = Theme::teal();
        teal.setAlphaF(m_value);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath outline;
        outline.addRoundedRect(box, 16, 16);
        painter.setClipPath(outline);
        painter.fillRect(QRectF(box.left(), box.top(), box.width() * m_value, box.height()), teal);
        painter.setClipping(false);
        painter.setPen(QPen(teal, 2));
        painter.drawPath(outline);
        painter.setPen(Theme::blue());
        painter.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    double m_value = 0.1;
    QString m_label;
};

MasterPasswordStrengthWidget::MasterPasswordStrengthWidget(QWidget* parent) : QWidget(parent)
{
    // The meter is centred at 60 % of the window's width; the warning and the suggestions take the
    // whole width under it. Their rooms keep the height of the tallest advice from the start, so
    // that neither the fields above nor the button below move (and the page gains no scrollbar)
    // as the advice comes, changes and goes with each letter typed.
    const ZxcvbnTranslations advice = ZxcvbnTranslations::forLanguage(l10n().localeName());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_bar = new Bar(this);
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);
    auto* warningRow = new QWidget(this);
    auto* warningLine = new QHBoxLayout(warningRow);
    warningLine->setContentsMargins(0, 0, 0, 0);
    m_warningIcon = new QLabel(iconText(Icon::warning), warningRow);
    m_warningIcon->setFont(Theme::iconFont(36));
    m_warningIcon->setAccessibleName(QString());
    keepRoomWhenHidden(m_warningIcon);
    m_warning = new SteadyLabel(warningRow);
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setPossibleTexts({advice.shortKeyboardPatterns, advice.repeats, advice.sequences,
                                 advice.veryCommonPassword, advice.similarToCommonPassword, advice.wordByItself,
                                 advice.commonNames});
    warningLine->addWidget(m_warningIcon, 0, Qt::AlignTop);
    warningLine->addWidget(m_warning, 1, Qt::AlignTop);
    layout->addWidget(warningRow);
    m_suggestionsTitle = new QLabel(l10n().suggestions(), this);
    m_suggestionsTitle->setFont(Theme::textFont(16, QFont::Bold));
    m_suggestionsTitle->setContentsMargins(0, 16, 0, 0);
    keepRoomWhenHidden(m_suggestionsTitle);
    m_suggestions = new SteadyLabel(this);
    m_suggestions->setTextFormat(Qt::PlainText);
    // The longest lists the estimator gives: a word to add, then what to change in the word
    // found (its capitals, and its reversal or its substitutions); or, for an empty field, its
    // two first pieces of advice.
    m_suggestions->setPossibleTexts(
        {suggestionLines({advice.addAnotherWord, advice.capitalization, advice.reversedWords}),
         suggestionLines({advice.addAnotherWord, advice.capitalization, advice.predictableSubstitutions}),
         suggestionLines({advice.addAnotherWord, advice.avoidDatesAndYears}),
         suggestionLines({advice.addAnotherWord, advice.longerKeyboardPattern}),
         suggestionLines({advice.useAFewWords, advice.noNeedForSymbols})});
    layout->addWidget(m_suggestionsTitle);
    layout->addWidget(m_suggestions);
    setEstimate(0, {}, {});
}

QString MasterPasswordStrengthWidget::suggestionLines(const QStringList& suggestions)
{
    QStringList lines;
    for (const QString& suggestion : suggestions) {
        if (!lines.contains(QStringLiteral("- ") + suggestion)) {
            lines.append(QStringLiteral("- ") + suggestion);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void MasterPasswordStrengthWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int inside = width() - 16;
    m_bar->setFixedWidth(std::max(0, std::min(inside, int(window()->width() * 0.6))));
}

QString MasterPasswordStrengthWidget::labelFor(int score)
{
    const AppLocalizations& texts = l10n();
    if (score < 3) {
        return texts.strength_weak().toUpper();
    }
    return score >= 4 ? texts.strength_very_strong().toUpper() : texts.strength_strong().toUpper();
}

QString MasterPasswordStrengthWidget::label() const { return m_bar->label(); }

void MasterPasswordStrengthWidget::setEstimate(int score, const QString& warning, const QStringList& suggestions)
{
    m_bar->setScore(score);
    m_warning->setSteadyText(warning);
    m_warningIcon->setVisible(!warning.isEmpty());
    m_suggestions->setSteadyText(suggestionLines(suggestions));
    m_suggestionsTitle->setVisible(!suggestions.isEmpty());
}

CreateMasterPasswordScreen::CreateMasterPasswordScreen(const QString& title, bool requireSpecialCharacters,
                                                       QWidget* parent)
    : Screen(parent), m_requireSpecialCharacters(requireSpecialCharacters), m_estimator(requireSpecialCharacters)
{
    const AppLocalizations& texts = l10n();
    m_estimator.setVornalisZxcvbnTranslations(ZxcvbnTranslations::forLanguage(texts.localeName()));
    const QLocale locale = appLocale();
    m_localeName =
        locale.territory() == QLocale::AnyTerritory ? QLocale::languageToCode(locale.language()) : locale.name();
    m_estimator.addKnownWordList({QStringLiteral("Vornalis")});
    m_estimator.addKnownWordList(Passphrase::wordList(m_localeName));

    QVBoxLayout* layout = makeScrollingPage(this, title);
    QWidget* body = layout->parentWidget();
    // A passphrase to draw on, made anew on request.
    auto* inspiration = new QHBoxLayout;
    auto* prompt = new InspirationPrompt(texts.passphrase_inspiration(), body);
    auto* regenerate = makeIconButton(Icon::refresh, texts.regenerate(), body);
    inspiration->addStretch(1);
    inspiration->addWidget(prompt);
    inspiration->addWidget(regenerate);
    inspiration->addStretch(1);
    layout->addLayout(inspiration);
    m_suggestion = new QLabel(body);
    m_suggestion->setAlignment(Qt::AlignCenter);
    m_suggestion->setWordWrap(true);
    m_suggestion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Theme::setTextRole(m_suggestion, TextRole::Display);
    layout->addWidget(m_suggestion);
    auto suggest = [this] { m_suggestion->setText(Passphrase::generate(m_localeName, 10)); };
    suggest();
    connect(regenerate, &QToolButton::clicked, this, suggest);
    if (requireSpecialCharacters) {
        auto* rule = new QLabel(texts.special_characters_rule(), body);
        rule->setWordWrap(true);
        layout->addWidget(rule);
    }
    m_password = secretField(texts.your_vault_password(), body, layout);
    // The rules line keeps the room of the longest refusal from the start: it appears at the first
    // character typed and shrinks as the rules are met, and must not move the repetition field, the
    // meter and the button under the user meanwhile.
    m_validation = new SteadyLabel(body);
    Theme::setTextRole(m_validation, TextRole::Danger);
    m_validation->setPossibleTexts(possibleRefusals(requireSpecialCharacters));
    layout->addWidget(m_validation);
    m_repeat = secretField(texts.repeat_password(), body, layout);
    // The difference line keeps its room from the start: appearing as the repetition departs from
    // the password, it must not push the meter and the button down under the user.
    m_different = new SteadyLabel(body);
    Theme::setTextRole(m_different, TextRole::Danger);
    m_different->setFont(Theme::textFont(13));
    m_different->setContentsMargins(12, 6, 0, 0);
    m_different->setPossibleTexts({texts.passwords_different()});
    layout->addWidget(m_different);
    layout->addSpacing(16);
    m_strength = new MasterPasswordStrengthWidget(body);
    layout->addWidget(m_strength);
    layout->addStretch(1);
    // The button stands under the page, in view whatever the window's height: the rooms the rules
    // and the advice keep from the start (so that nothing moves as the user types) push the end of
    // the page below the visible part of a small window.
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("bottomBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(24, 8, 24, 8);
    m_submit = new QPushButton(texts.will_not_forget(), bar);
    m_submit->setProperty("role", QStringLiteral("raised"));
    barRow->addWidget(m_submit, 0, Qt::AlignHCenter);
    if (auto* outer = qobject_cast<QVBoxLayout*>(this->layout())) {
        outer->addWidget(bar);
    }

    setTabOrder(m_password, m_repeat);
    connect(m_password, &QLineEdit::textChanged, this, &CreateMasterPasswordScreen::onPasswordChanged);
    connect(m_repeat, &QLineEdit::textChanged, this, &CreateMasterPasswordScreen::recompute);
    connect(m_password, &QLineEdit::returnPressed, this, &CreateMasterPasswordScreen::submit);
    connect(m_repeat, &QLineEdit::returnPressed, this, &CreateMasterPasswordScreen::submit);
    connect(m_submit, &QPushButton::clicked, this, &CreateMasterPasswordScreen::submit);
    onPasswordChanged();
}

QWidget* CreateMasterPasswordScreen::firstFocus() { return m_password; }

bool CreateMasterPasswordScreen::hasUnsavedChanges() const
{
    return !m_password->text().isEmpty() || !m_repeat->text().isEmpty();
}

void CreateMasterPasswordScreen::onPasswordChanged()
{
    const QString text = m_password->text();
    // An empty field rates as a single space.
    const StrengthEstimate estimate = m_estimator.estimate(text.isEmpty() ? QStringLiteral(" ") : text);
    m_strength->setEstimate(estimate.score, estimate.warning, estimate.suggestions);
    // The rules are checked once the user has typed: a field never typed in refuses nothing yet, a
    // field emptied again says that a password is required.
    m_typed = m_typed || !text.isEmpty();
    const auto refusal = m_typed
        ? masterPasswordValidator(text, MasterPasswordValidatorTexts::forLanguage(l10n().localeName()),
                                  m_requireSpecialCharacters)
        : std::nullopt;
    m_validation->setSteadyText(refusal.value_or(QString()));
    recompute();
}

void CreateMasterPasswordScreen::recompute()
{
    const QString password = m_password->text();
    const QString repeat = m_repeat->text();
    m_match = !password.isEmpty() && password == repeat;
    m_different->setSteadyText(password.startsWith(repeat) ? QString() : l10n().passwords_different());
    m_submit->setEnabled(m_match);
}

void CreateMasterPasswordScreen::submit()
{
    if (!m_match) {
        return;
    }
    if (m_requireSpecialCharacters
        && masterPasswordValidator(m_password->text(), MasterPasswordValidatorTexts::forLanguage(l10n().localeName()),
                                   true)) {
        return;
    }
    finish(m_password->text());
}

QCoro::Task<std::optional<QString>> askNewMasterPassword(bool requireSpecialCharacters)
{
    const std::optional<QVariant> answer = co_await navigateTo(
        std::make_unique<CreateMasterPasswordScreen>(l10n().choose_master_password(), requireSpecialCharacters));
    if (!answer) {
        co_return std::nullopt;
    }
    co_return answer->toString();
}

} // namespace vornalis
