/*
 * Proposes four generated secrets in a bottom sheet and hands the chosen one to the caller. The
 * buttons and the slider all go through setLength(), which updates the label and the slider and
 * then calls regenerate() to replace the four proposals together. A row reports a click or key
 * press through chosen(), and the sheet closes with the proposal of the same index. Titles, hints,
 * value labels and proposals share that index, so their orders must stay equal. The coroutine at
 * the end shows the sheet, waits for its answer and copies it.
 */
#include "gui/credentials/password_generator_sheet.h"

#include "business_logic/services/generators/passphrase.h"
#include "business_logic/services/generators/vornalis_password_generator.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/text_label.h"
#include "gui/kit/tile_card.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

constexpr char16_t kGeneratorLaunchIcon = Icon::launch;
constexpr char16_t kRemoveIcon = Icon::remove;

QFrame* sheetDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #e0e0e0;"));
    return line;
}

} // namespace

// A QFrame takes no focus by default, hence the explicit policy that lets Tab reach the row. The
// transparent border holds the same 2 pixels as the focused one, so the content does not shift
// when focus arrives. Selecting by object name keeps the border off the labels inside, which are
// QFrames as well.
GeneratorChoice::GeneratorChoice(const QString& name, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("generatorChoice"));
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QFrame#generatorChoice { border: 2px solid transparent; border-radius: 4px; }"
                                 "QFrame#generatorChoice:focus { border: 2px solid %1; }"
                                 "QFrame#generatorChoice:hover { background: rgba(44, 83, 132, 0.08); }")
                      .arg(Theme::teal().name()));
}

void GeneratorChoice::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        Q_EMIT chosen();
        return;
    }
    QFrame::keyPressEvent(event);
}

void GeneratorChoice::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // Qt sends the release to the widget that got the press, even when the pointer has left it.
    // The rect() test therefore lets the user cancel by dragging off the row before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT chosen();
    }
}

PasswordGeneratorSheet::PasswordGeneratorSheet()
{
    const AppLocalizations& texts = l10n();
    setPlacement(Placement::bottomSheet);
    setClosesOnOutsideClick(true);
    setAccessibleName(texts.password_generator());

    auto* header = new QHBoxLayout;
    auto* regenerateButton = makeIconButton(Icon::sync, texts.regenerate(), this);
    auto* title = new QLabel(texts.password_generator(), this);
    title->setFont(Theme::textFont(16, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    auto* close = makeIconButton(Icon::close, texts.close(), this);
    header->addWidget(regenerateButton);
    header->addWidget(title, 1);
    header->addWidget(close);
    content()->addLayout(header);
    content()->addWidget(sheetDivider(this));
    connect(regenerateButton, &QToolButton::clicked, this, &PasswordGeneratorSheet::regenerate);
    // The explicit this-> is needed here and in the row handlers below, because the local button
    // named close hides the method.
    connect(close, &QToolButton::clicked, this, [this] { this->close(std::nullopt); });

    const QString titles[4] = {texts.with_special_characters(), texts.without_special_characters(), texts.numeric_pin(),
                               texts.easy_to_remember()};
    const QString hints[4] = {texts.with_special_characters_hint(), texts.without_special_characters_hint(), QString(),
                              texts.easy_to_remember_hint()};
    for (int i = 0; i < 4; ++i) {
        auto* row = new GeneratorChoice(titles[i], this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(makeLabel(TextRole::Body, titles[i], row, LabelFlow::OneLine));
        // The PIN has no hint, so its row holds only the title and the value.
        if (!hints[i].isEmpty()) {
            auto* hint = makeLabel(TextRole::Body, hints[i], row, LabelFlow::OneLine);
            QFont font = Theme::textFont(10);
            font.setItalic(true);
            hint->setFont(font);
            column->addWidget(hint);
        }
        m_values[i] = makeLabel(TextRole::Body, QString(), row);
        m_values[i]->setFont(Theme::textFont(18, QFont::Bold));
        m_values[i]->setMinimumWidth(0);
        // Ignoring the label's preferred width keeps a long proposal in this large bold font from
        // forcing the sheet wider.
        m_values[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(m_values[i]);
        line->addLayout(column, 1);
        // The launch arrow turned a quarter anticlockwise: "take this one".
        auto* choose = makeLabel(TextRole::Body, iconText(kGeneratorLaunchIcon), row, LabelFlow::OneLine);
        choose->setFont(Theme::iconFont(20));
        line->addWidget(choose);
        // The whole row is the choice: a press on its texts is a press on the row.
        for (QLabel* label : row->findChildren<QLabel*>()) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        content()->addWidget(row);
        content()->addWidget(sheetDivider(this));
        m_rows[i] = row;
        // Captures the index and not the text, so the row answers with the proposal current at the
        // time of the click, even after several regenerations.
        connect(row, &GeneratorChoice::chosen, this, [this, i] { this->close(m_proposals[i]); });
    }

    auto* lengthRow = new QHBoxLayout;
    auto* lengthTitle = new QLabel(texts.customize_length(), this);
    m_lengthLabel = new QLabel(this);
    m_lengthLabel->setFont(Theme::textFont(16, QFont::Bold));
    m_minus = makeIconButton(kRemoveIcon, texts.shorter(), this);
    m_plus = makeIconButton(Icon::add, texts.longer(), this);
    m_slider = new QSlider(Qt::Horizontal, this);
    // Set before valueChanged is connected: raising the minimum moves the slider from 0 to 8, and
    // that first change must not reach setLength().
    m_slider->setRange(kMinLength, kMaxLength);
    m_slider->setSingleStep(2);
    m_slider->setPageStep(2);
    m_slider->setAccessibleName(texts.customize_length());
    lengthRow->addWidget(lengthTitle);
    lengthRow->addWidget(m_lengthLabel);
    lengthRow->addWidget(m_minus);
    lengthRow->addWidget(m_slider, 1);
    lengthRow->addWidget(m_plus);
    content()->addLayout(lengthRow);
    connect(m_minus, &QToolButton::clicked, this, [this] { setLength(m_length - 1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { setLength(m_length + 1); });
    // The slider stops on the even lengths only; the buttons reach the odd ones as well.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (value != m_length) {
            // Rounds down to even: a slider value of 23 becomes 23 - 1 = 22. The minimum of 8 is
            // even, so rounding never falls below the range.
            setLength(value - value % 2);
        }
    });
    // Tab order follows creation order by default, which would visit plus before the slider. These
    // calls make it match the layout: minus, slider, plus.
    setTabOrder(m_rows[3], m_minus);
    setTabOrder(m_minus, m_slider);
    setTabOrder(m_slider, m_plus);
    // The member starts at kInitialLength, so setLength(kInitialLength) would return early and
    // leave the label and all four proposals empty. Zero lies outside the range and forces the
    // first full update.
    m_length = 0;
    setLength(kInitialLength);
}

QWidget* PasswordGeneratorSheet::firstFocus() { return m_rows[0]; }

void PasswordGeneratorSheet::setLength(int length)
{
    // At 30 the plus button asks for 31, which is clamped back to 30 and then ignored as
    // unchanged, so the proposals on screen stay as they are.
    length = std::clamp(length, kMinLength, kMaxLength);
    if (length == m_length) {
        return;
    }
    m_length = length;
    m_lengthLabel->setText(QString::number(length));
    // Stops the slider from reporting a move made by code. An odd length set by the buttons, such
    // as 17, thus stays out of the rounding handler, while the handle still moves.
    const QSignalBlocker blocking(m_slider);
    m_slider->setValue(length);
    regenerate();
}

void PasswordGeneratorSheet::regenerate()
{
    // Same order as the titles in the constructor. The PIN takes no length, yet a length change
    // draws a new one too.
    m_proposals = {VornalisPasswordGenerator::generateRandomPassword(m_length),
                   VornalisPasswordGenerator::generateRandomPasswordWithoutSpecialCharacters(m_length),
                   VornalisPasswordGenerator::generateRandomDigicode(),
                   Passphrase::generate(passphraseLocaleName(appLocale()), m_length)};
    for (int i = 0; i < 4; ++i) {
        m_values[i]->setText(m_proposals[i]);
    }
}

QString PasswordGeneratorSheet::passphraseLocaleName(const QLocale& locale)
{
    const QString language = QLocale::languageToCode(locale.language());
    // Without this return the result would end in a bare underscore, such as "fr_" instead of
    // "fr".
    if (locale.territory() == QLocale::AnyTerritory) {
        return language;
    }
    return language + QLatin1Char('_') + QLocale::territoryToCode(locale.territory());
}

QCoro::Task<std::optional<QString>> showPasswordGeneratorBottomSheet()
{
    auto shown = showInWindow(new PasswordGeneratorSheet);
    const std::optional<QVariant> answer = co_await std::move(shown);
    // An empty answer counts as no choice, so the clipboard keeps its content.
    if (!answer || answer->toString().isEmpty()) {
        co_return std::nullopt;
    }
    const QString password = answer->toString();
    // Always as a secret: marked for clipboard managers and, with the vault's secure clipboard on,
    // removed after its delay.
    copyWithToast(password, l10n().password_label(), true);
    co_return password;
}

} // namespace vornalis
