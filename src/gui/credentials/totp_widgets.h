#pragma once
// One-time passwords on screen: the card that shows the code of the moment on request with its
// countdown ring, and the reading of a key the user types or pastes.
#include "business_logic/external_models/totp_url_descriptor.h"
#include "business_logic/services/helpers/time_source.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <variant>

class QAbstractButton;
class QLabel;
class QToolButton;

namespace vornalis {

class ClipboardButton;
class TileCard;

// What the key field holds once read: a pasted "otpauth://" setup link gives its whole key
// (period, digits and algorithm included); a Base32 key (blanks ignored, either case) gives that
// key in capitals with the generator's defaults.
enum class TotpKeyError { required, invalidFormat };
std::variant<TotpUrlDescriptor, TotpKeyError> parseTotpKeyInput(const QString& input);

// Every run of three characters from the start is followed by a blank ("123 456 ").
QString groupTotpCode(const QString& code);

// A ring that empties over a span, with the whole seconds left (rounded up, so from the span down
// to 1) in its centre. It follows the installed time source, so tests move it by hand.
class CountdownRing : public QWidget {
    Q_OBJECT
public:
    explicit CountdownRing(QWidget* parent = nullptr);
    ~CountdownRing() override;

    // Starts a countdown of `spanMs` of which `elapsedMs` have already passed.
    void start(std::int64_t spanMs, std::int64_t elapsedMs);
    void reset();
    bool isRunning() const { return m_end.has_value(); }
    int secondsLeft() const;
    std::int64_t spanMs() const { return m_spanMs; }
    QSize sizeHint() const override { return {24, 24}; }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    std::int64_t msLeft() const;

    std::int64_t m_spanMs = 0;
    std::optional<TimeSource::WallTime> m_end;
    std::unique_ptr<ScheduledCall> m_tick;
};

// The card of an account's key: no code until asked, then the code for the rest of the current
// period and a new one for one full period after it, then nothing again.
class TotpCard : public QWidget {
    Q_OBJECT
public:
    explicit TotpCard(TotpUrlDescriptor key, QWidget* parent = nullptr);

    QString code() const { return m_code; }
    int generation() const { return m_generation; }
    CountdownRing* ring() const { return m_ring; }
    QToolButton* generateButton() const { return m_generate; }
    QAbstractButton* copyButton() const;
    // The period the ring follows: the key's own, 30 seconds when it has none.
    std::int64_t periodSeconds() const;

    // The generate button, a tap on the card without a code, and the end of each countdown.
    void generationStep();

private:
    void showCode(const QString& code);

    TotpUrlDescriptor m_key;
    QString m_code;
    int m_generation = 0;
    TileCard* m_card;
    QLabel* m_codeLabel;
    CountdownRing* m_ring;
    QToolButton* m_generate;
    ClipboardButton* m_copy;
};

} // namespace vornalis
