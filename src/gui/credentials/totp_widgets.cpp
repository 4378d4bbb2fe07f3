#include "gui/credentials/totp_widgets.h"

#include "business_logic/services/helpers/totp_step.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/tile_card.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace vornalis {

namespace {

constexpr char16_t kRestartIcon = Icon::restart;
// The ring is 20 pixels wide with its 4-pixel stroke, its count in bold 12-pixel figures.
constexpr int kRingSide = 20;
constexpr int kRingStroke = 4;
constexpr int kCountGap = 4;

QFont countFont() { return Theme::textFont(12, QFont::Bold); }

// The whole second of the wall clock, counted from the epoch (rounded down, before 1970 too).
std::int64_t wallSecond()
{
    return std::chrono::floor<std::chrono::seconds>(timeSource().now().time_since_epoch()).count();
}

// 0 to 999: how far the wall clock is into its current second.
std::int64_t millisecondIntoSecond()
{
    const auto now = timeSource().now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - std::chrono::floor<std::chrono::seconds>(now))
        .count();
}

// The key without blanks, in capitals, when it is Base32 (padding allowed at the end only).
std::optional<QString> normalisedBase32(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression base32(QStringLiteral("^[A-Z2-7]+=*$"));
    QString key = text;
    key.remove(blanks);
    key = key.toUpper();
    if (key.isEmpty() || !base32.match(key).hasMatch()) {
        return std::nullopt;
    }
    return key;
}

} // namespace

std::variant<TotpUrlDescriptor, TotpKeyError> parseTotpKeyInput(const QString& input)
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty()) {
        return TotpKeyError::required;
    }
    if (trimmed.startsWith(QStringLiteral("otpauth:"), Qt::CaseInsensitive)) {
        const QUrl link(trimmed, QUrl::StrictMode);
        if (!link.isValid() || !TotpStories::validateTotpUri(link)) {
            return TotpKeyError::invalidFormat;
        }
        const std::optional<TotpInitialData> read = TotpStories::readTotpUri(link);
        if (!read) {
            return TotpKeyError::invalidFormat;
        }
        TotpUrlDescriptor key = read->descriptor;
        const auto secret = normalisedBase32(key.secret);
        if (!secret || (key.period && *key.period <= 0) || (key.digits && *key.digits <= 0)) {
            return TotpKeyError::invalidFormat;
        }
        key.secret = *secret;
        return key;
    }
    const auto secret = normalisedBase32(trimmed);
    if (!secret) {
        return TotpKeyError::invalidFormat;
    }
    return TotpUrlDescriptor::fromSecret(*secret);
}

QString groupTotpCode(const QString& code)
{
    QString grouped;
    for (int i = 0; i < code.size(); i += 3) {
        const QString group = code.mid(i, 3);
        grouped += group;
        if (group.size() == 3) {
            grouped += QLatin1Char(' ');
        }
    }
    return grouped;
}

CountdownRing::CountdownRing(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kRingSide, kRingSide);
    setFont(countFont());
    hide();
}

CountdownRing::~CountdownRing() = default;

void CountdownRing::start(std::int64_t spanSeconds, std::int64_t secondsLeft)
{
    m_spanSeconds = std::max<std::int64_t>(spanSeconds, 1);
    const std::int64_t now = wallSecond();
    const std::int64_t left = std::clamp<std::int64_t>(secondsLeft, 0, m_spanSeconds);
    std::int64_t end = 0;
    // Saturated rather than wrapped: no clock reads a second this far away.
    m_endSecond = __builtin_add_overflow(now, left, &end) ? std::numeric_limits<std::int64_t>::max() : end;
    // The widest count is the span's: when it does not fit inside the ring, it goes beside it.
    const int countWidth = QFontMetrics(font()).horizontalAdvance(QString::number(m_spanSeconds));
    setFixedWidth(countWidth <= kRingSide ? kRingSide : kRingSide + kCountGap + countWidth);
    show();
    tick();
}

void CountdownRing::reset()
{
    m_tick.reset();
    m_endSecond.reset();
    hide();
}

std::int64_t CountdownRing::secondsLeft() const
{
    if (!m_endSecond) {
        return 0;
    }
    std::int64_t left = 0;
    // A clock set back to before the countdown began ends it rather than lengthen it past its span.
    if (__builtin_sub_overflow(*m_endSecond, wallSecond(), &left) || left <= 0 || left > m_spanSeconds) {
        return 0;
    }
    return left;
}

void CountdownRing::tick()
{
    update();
    setAccessibleName(l10n().totp_seconds_left(QString::number(secondsLeft())));
    if (secondsLeft() <= 0) {
        m_tick.reset();
        m_endSecond.reset();
        Q_EMIT finished();
        return;
    }
    // Wakes at the next change of the whole seconds shown, the start of the next second.
    m_tick = timeSource().callAfter(std::chrono::milliseconds(1000 - millisecondIntoSecond()), [this] { tick(); });
}

QRect CountdownRing::ringBox() const { return QRect(0, 0, kRingSide, kRingSide); }

void CountdownRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke lies inside the ring's square.
    const qreal inset = kRingStroke / 2.0;
    const QRectF box = QRectF(ringBox()).adjusted(inset, inset, -inset, -inset);
    QPen back(QColor(0xF0, 0xF0, 0xF0), kRingStroke);
    painter.setPen(back);
    painter.drawEllipse(box);
    // The share of the span still to run, in floating point: exact enough to draw, for any span.
    const double left = double(secondsLeft()) - millisecondIntoSecond() / 1000.0;
    const double share = m_spanSeconds > 0 ? std::clamp(left / double(m_spanSeconds), 0.0, 1.0) : 0.0;
    QPen front(Theme::blue(), kRingStroke);
    front.setCapStyle(Qt::RoundCap);
    painter.setPen(front);
    painter.drawArc(box, 90 * 16, int(share * 360 * 16));
    painter.setFont(font());
    const QString count = QString::number(secondsLeft());
    if (width() == kRingSide) {
        painter.drawText(ringBox(), Qt::AlignCenter, count);
    } else {
        painter.drawText(rect().adjusted(kRingSide + kCountGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, count);
    }
}

TotpCard::TotpCard(TotpUrlDescriptor key, QWidget* parent) : QWidget(parent), m_key(std::move(key))
{
    const AppLocalizations& texts = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new TileCard(texts.totp_code(), this);
    layout->addWidget(m_card);
    m_codeLabel = new QLabel(m_card);
    m_codeLabel->setFont(Theme::textFont(16, QFont::Bold));
    m_codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_ring = new CountdownRing(m_card);
    m_card->valueRow()->addWidget(m_codeLabel);
    m_card->valueRow()->addWidget(m_ring);
    m_card->valueRow()->addStretch(1);
    m_generate = makeSmallIconButton(kRestartIcon, texts.generate_totp(), m_card);
    m_copy = new ClipboardButton(QString(), texts.totp_code(), true, std::nullopt, m_card);
    m_card->addTrailing(m_generate);
    m_card->addTrailing(m_copy);
    m_card->setTapAction([this] {
        if (m_code.isEmpty()) {
            generationStep();
        } else {
            copyWithToast(m_code, l10n().totp_code(), true);
        }
    });
    connect(m_generate, &QToolButton::clicked, this, [this] {
        generationStep();
        m_copy->setFocus();
    });
    connect(m_ring, &CountdownRing::finished, this, [this] { generationStep(); });
    showCode(QString());
}

QAbstractButton* TotpCard::copyButton() const { return m_copy; }

std::int64_t TotpCard::periodSeconds() const { return totpPeriodSeconds(m_key.period); }

void TotpCard::generationStep()
{
    if (m_generation >= 2) {
        m_ring->reset();
        m_generation = 0;
        showCode(QString());
        return;
    }
    // The code and its countdown come from one reading of the clock: the ring ends when the code's
    // step does, with what is left of the current period the first time and, when the first
    // countdown ended on time, a whole period the second.
    const TotpStories::CurrentTotp current = TotpStories::generateTotp(m_key);
    showCode(current.code);
    ++m_generation;
    m_ring->start(periodSeconds(), current.remainingSeconds);
}

void TotpCard::showCode(const QString& code)
{
    m_code = code;
    m_copy->setValue(code);
    m_codeLabel->setText(groupTotpCode(code));
    m_codeLabel->setVisible(!code.isEmpty());
    const bool hadFocus = m_copy->hasFocus();
    m_generate->setVisible(code.isEmpty());
    m_copy->setVisible(!code.isEmpty());
    if (hadFocus && code.isEmpty()) {
        m_generate->setFocus();
    }
}

} // namespace vornalis
