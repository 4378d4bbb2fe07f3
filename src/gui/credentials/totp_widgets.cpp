#include "gui/credentials/totp_widgets.h"

#include "business_logic/stories/totp/totp_stories.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/tile_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>

namespace vornalis {

namespace {

constexpr char16_t kRestartIcon = Icon::restart;
constexpr std::int64_t kDefaultPeriodSeconds = 30;

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(timeSource().now().time_since_epoch()).count();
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
        TotpUrlDescriptor key;
        try {
            key = TotpStories::extractDataFromUri(link).descriptor;
        } catch (...) {
            return TotpKeyError::invalidFormat;
        }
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
    setFixedSize(24, 24);
    hide();
}

CountdownRing::~CountdownRing() = default;

void CountdownRing::start(std::int64_t spanMs, std::int64_t elapsedMs)
{
    m_spanMs = std::max<std::int64_t>(spanMs, 1);
    m_end = timeSource().now() + std::chrono::milliseconds(m_spanMs - std::clamp<std::int64_t>(elapsedMs, 0, m_spanMs));
    show();
    tick();
}

void CountdownRing::reset()
{
    m_tick.reset();
    m_end.reset();
    hide();
}

std::int64_t CountdownRing::msLeft() const
{
    if (!m_end) {
        return 0;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(*m_end - timeSource().now()).count();
}

int CountdownRing::secondsLeft() const
{
    const std::int64_t left = msLeft();
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

void CountdownRing::tick()
{
    update();
    setAccessibleName(l10n().totp_seconds_left(QString::number(secondsLeft())));
    const std::int64_t left = msLeft();
    if (left <= 0) {
        m_tick.reset();
        m_end.reset();
        Q_EMIT finished();
        return;
    }
    // Wakes at the next change of the whole seconds shown.
    const std::int64_t untilNextSecond = left % 1000 == 0 ? 1000 : left % 1000;
    m_tick = timeSource().callAfter(std::chrono::milliseconds(untilNextSecond), [this] { tick(); });
}

void CountdownRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    QPen back(QColor(0xF0, 0xF0, 0xF0), 4);
    painter.setPen(back);
    painter.drawEllipse(box);
    const double share = m_spanMs > 0 ? std::clamp(double(msLeft()) / double(m_spanMs), 0.0, 1.0) : 0.0;
    QPen front(Theme::blue(), 4);
    front.setCapStyle(Qt::RoundCap);
    painter.setPen(front);
    painter.drawArc(box, 90 * 16, int(share * 360 * 16));
    painter.setFont(Theme::textFont(10, QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(secondsLeft()));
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

std::int64_t TotpCard::periodSeconds() const
{
    return m_key.period.value_or(kDefaultPeriodSeconds) > 0 ? m_key.period.value_or(kDefaultPeriodSeconds)
                                                            : kDefaultPeriodSeconds;
}

void TotpCard::generationStep()
{
    const std::int64_t periodMs = periodSeconds() * 1000;
    switch (m_generation) {
    case 0: {
        const std::int64_t now = nowMs();
        showCode(TotpStories::generateTotpAt(m_key, now));
        m_generation = 1;
        // The ring counts down what is left of the current period.
        m_ring->start(periodMs, now % periodMs);
        break;
    }
    case 1:
        showCode(TotpStories::generateTotpAt(m_key, nowMs()));
        m_generation = 2;
        m_ring->start(periodMs, 0);
        break;
    default:
        m_ring->reset();
        m_generation = 0;
        showCode(QString());
        break;
    }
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
