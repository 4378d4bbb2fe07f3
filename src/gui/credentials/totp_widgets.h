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

// A ring that empties over a span of whole seconds, with the whole seconds left in its centre
// (from the span down to 1), or beside it when that number is too wide for the ring. It follows the
// installed time source, so tests move it by hand. Spans and counts are 64-bit seconds and never
// turned into a product or a point in time that could overflow.
class CountdownRing : public QWidget {
    Q_OBJECT
public:
    explicit CountdownRing(QWidget* parent = nullptr);
    ~CountdownRing() override;

    // Counts down `secondsLeft` whole seconds from the start of the current second of the wall
    // clock (the steps of one-time codes begin on whole seconds) on a ring of `spanSeconds`.
    void start(std::int64_t spanSeconds, std::int64_t secondsLeft);
    void reset();
    bool isRunning() const { return m_endSecond.has_value(); }
    std::int64_t secondsLeft() const;
    std::int64_t spanSeconds() const { return m_spanSeconds; }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    QRect ringBox() const;

    std::int64_t m_spanSeconds = 0;
    // The second of the wall clock, counted from the epoch, at which the countdown ends.
    std::optional<std::int64_t> m_endSecond;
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
