// One-time codes of keys with any period a setup link or a stored vault may carry, from the usual
// 30 seconds to the largest 64-bit count: the card shows the code of the current step and a
// countdown from what is left of it, and the program runs on.
#include "clipboard_gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/services/helpers/totp_step.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/credentials/totp_widgets.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/manual_time_source.h"

#include <QImage>
#include <QListView>
#include <QToolButton>

#include <limits>

using namespace std::chrono_literals;

namespace vornalis::test {
namespace {

const QString kSecret = QStringLiteral("JBSWY3DPEHPK3PXP");
constexpr std::int64_t kTwoToThe61 = std::int64_t(1) << 61;
// Second 20 of a half-minute, half a second in.
const TimeSource::WallTime kMoment{std::chrono::milliseconds(1700000020500LL)};

std::int64_t nowMs(const ManualTimeSource& time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.now().time_since_epoch()).count();
}

TotpUrlDescriptor keyOfPeriod(std::int64_t period)
{
    TotpUrlDescriptor key = TotpUrlDescriptor::fromSecret(kSecret);
    key.period = period;
    return key;
}

class TotpPeriodTest : public ClipboardGuiTest {
protected:
    std::shared_ptr<PersoVaultOrchestrator> vault;
};

TEST_P(TotpPeriodTest, TheCardCountsDownTheCurrentStepOfEveryPeriod)
{
    setAppLocale(QLocale(QString::fromLatin1(GetParam())));
    for (const std::int64_t period : {std::int64_t(30), std::int64_t(99999999999LL), kTwoToThe61, std::int64_t(1) << 62,
                                      std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(period);
        auto time = ManualTimeSource::install(kMoment);
        const TotpUrlDescriptor key = keyOfPeriod(period);
        TotpCard card(key);
        card.resize(400, 80);
        card.show();
        click(card.generateButton());
        EXPECT_EQ(card.generation(), 1);
        EXPECT_EQ(card.code(), TotpStories::generateTotpAt(key, nowMs(*time)));
        EXPECT_EQ(card.code().size(), 6);
        CountdownRing* ring = card.ring();
        ASSERT_TRUE(ring->isVisible());
        EXPECT_EQ(ring->spanSeconds(), period);
        const std::int64_t left = totpStepAt(period, nowMs(*time)).secondsLeft;
        EXPECT_EQ(ring->secondsLeft(), left);
        EXPECT_GE(ring->secondsLeft(), 1);
        EXPECT_LE(ring->secondsLeft(), period);
        EXPECT_EQ(ring->accessibleName(), texts().totp_seconds_left(QString::number(left)));
        // The count stays readable: inside the ring while it fits there, beside it when it does not.
        EXPECT_EQ(ring->width() > ring->height(), QString::number(period).size() > 3);

        time->advance(1s);
        EXPECT_EQ(ring->secondsLeft(), left - 1);
        EXPECT_EQ(ring->accessibleName(), texts().totp_seconds_left(QString::number(left - 1)));
        EXPECT_EQ(card.generation(), 1);
    }
}

TEST_P(TotpPeriodTest, TheSecondCodeIsThatOfTheStepItIsShownIn)
{
    setAppLocale(QLocale(QString::fromLatin1(GetParam())));
    auto time = ManualTimeSource::install(kMoment);
    const TotpUrlDescriptor key = keyOfPeriod(30);
    TotpCard card(key);
    card.show();
    click(card.generateButton());
    const QString first = card.code();
    EXPECT_EQ(card.ring()->secondsLeft(), 20);
    // The machine sleeps past the end of the step and five seconds into the next one: once awake,
    // the card shows that step's code and counts down what is left of it, not a whole period.
    time->sleep(25s);
    time->advance(1s);
    EXPECT_EQ(card.generation(), 2);
    EXPECT_EQ(card.code(), TotpStories::generateTotpAt(key, nowMs(*time)));
    EXPECT_NE(card.code(), first);
    EXPECT_EQ(card.ring()->secondsLeft(), totpStepAt(30, nowMs(*time)).secondsLeft);
    EXPECT_EQ(card.ring()->secondsLeft(), 24);
    time->advance(24s);
    EXPECT_EQ(card.generation(), 0);
    EXPECT_TRUE(card.code().isEmpty());
    EXPECT_FALSE(card.ring()->isVisible());
}

TEST_P(TotpPeriodTest, TheRingIsTwentyPixelsAcrossWithItsSecondsInBoldTwelvePixelFigures)
{
    setAppLocale(QLocale(QString::fromLatin1(GetParam())));
    auto time = ManualTimeSource::install(kMoment);
    TotpCard card(keyOfPeriod(30));
    card.show();
    click(card.generateButton());
    CountdownRing* ring = card.ring();
    ASSERT_TRUE(ring->isVisible());
    // The usual half-minute's count fits inside the ring.
    EXPECT_EQ(ring->size(), QSize(20, 20));
    EXPECT_EQ(ring->font().pixelSize(), 12);
    EXPECT_TRUE(ring->font().bold());
    // Drawn: the ring reaches the edges of its square, the count stands in its middle.
    QImage image(ring->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    ring->render(&image);
    const auto painted = [&](int x, int y) { return qAlpha(image.pixel(x, y)) > 0; };
    EXPECT_TRUE(painted(10, 0) && painted(0, 10) && painted(19, 10) && painted(10, 19));
    bool countDrawn = false;
    for (int y = 6; y < 14; ++y) {
        for (int x = 6; x < 14; ++x) {
            countDrawn = countDrawn || painted(x, y);
        }
    }
    EXPECT_TRUE(countDrawn);
}

TEST_P(TotpPeriodTest, AnUnfoldedAccountWithAPeriodOfTwoToThe61SecondsShowsACodeAndItsCountdown)
{
    startInParamLanguage();
    waitForScreen<VaultListScreen>();
    vault = createVaultThroughStory();
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    auto* vaultScreen = waitForScreen<VaultScreen>();
    ASSERT_NE(vaultScreen, nullptr);
    const TotpUrlDescriptor key = keyOfPeriod(kTwoToThe61);
    await(storyAddInternetAccount(
        {.name = QStringLiteral("Mail"),
         .login = QStringLiteral("me@example.org"),
         .password = QStringLiteral("pw"),
         .urls = {QStringLiteral("https://example.org")},
         .totp = key,
         .parentID = QStringLiteral("0_0")},
        [] { ADD_FAILURE() << "add failed"; }, [] {}));
    // Unfolded by a click on its row, clear of the row's buttons.
    CredentialsView* list = credentialsOf(vaultScreen);
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1; }));
    QCoreApplication::processEvents();
    const QRect row = list->list()->visualRect(list->model()->index(0));
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {},
                      QPoint(row.left() + 120, row.top() + CredentialRowDelegate::kRowHeight / 2));
    auto* tile = qobject_cast<InternetAccountTileContent*>(list->expandedContent());
    ASSERT_NE(tile, nullptr);
    TotpCard* card = tile->totpCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->periodSeconds(), kTwoToThe61);

    auto time = ManualTimeSource::install(kMoment);
    // By keyboard, as the first code is asked for.
    card->generateButton()->setFocus();
    GuiTest::key(Qt::Key_Return);
    EXPECT_EQ(card->code(), TotpStories::generateTotpAt(key, nowMs(*time)));
    EXPECT_TRUE(showsText(card, groupTotpCode(card->code())));
    ASSERT_TRUE(card->ring()->isVisibleTo(tile));
    const std::int64_t left = kTwoToThe61 - 1700000020;
    EXPECT_EQ(card->ring()->secondsLeft(), left);
    EXPECT_TRUE(card->ring()->width() >= card->ring()->height() && tile->rect().contains(card->geometry()));

    // The program runs on: the countdown moves, the code can be copied, the list answers.
    time->advance(3s);
    EXPECT_EQ(card->ring()->secondsLeft(), left - 3);
    click(card->copyButton());
    ASSERT_TRUE(waitFor([&] { return clipboardText() == card->code(); }));
    EXPECT_TRUE(reporter->reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, TotpPeriodTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
