// One-time transfers through the fake personal server: the sender deposits a text under two codes,
// the receiver downloads it once and keeps the download until a code opens it.
#include "perso/perso_transfer_fixture.h"

#include "business_logic/services/exceptions/exceptions.h"

using namespace vornalis;
using vornalis::test::PersoTransferTest;

namespace {

// A typical test calls deposit() to send a text from a vault shared on device A, moves to the
// receiving device with switchTo(1) and reads the text through receiveText(). The code travels as
// one string of three parts joined by dashes; TransferCodeParts takes it apart so that a test can
// falsify one part and join it again. The tests count calls to this route, because the count tells
// a text opened from the kept download apart from one fetched again.
const QString kTransferDownloadRoute = QStringLiteral("getEncryptedDataForOneTimeSync");

// text() undoes splitCode() as long as no part holds a dash itself: {"a", "b", "c"} becomes
// "a-b-c".
struct TransferCodeParts {
    QString id, first, second;
    QString text() const { return id + QLatin1Char('-') + first + QLatin1Char('-') + second; }
};

TransferCodeParts splitCode(const PhysicalDataTransferDTO& transfer)
{
    const QStringList parts = transfer.physicalTransferCodes.split(QLatin1Char('-'));
    // EXPECT does not stop the function, and value() gives an empty string for an absent index, so
    // a code with too few parts is reported without reading out of range.
    EXPECT_EQ(parts.size(), 3);
    return TransferCodeParts{parts.value(0), parts.value(1), parts.value(2)};
}

// Waiting here turns the story into a plain call, so its exception comes out where EXPECT_THROW or
// a catch block can see it. The default type matches that of deposit(), so a mismatch has to be
// asked for.
QString receiveText(const QString& code, PhysicalDataTransferType type = PhysicalDataTransferType::dataRecovery)
{
    return test::await(PhysicalTransferStories::checkPhysicalDataTransferCode(code, type));
}

class PhysicalTransferTest : public PersoTransferTest {
protected:
    TransferCodeParts deposit(const QString& text,
                              PhysicalDataTransferType type = PhysicalDataTransferType::dataRecovery)
    {
        // Made on the first deposit and reused: the second deposit of the refusal test runs after
        // switchTo(1) but still sends from this vault.
        if (!sender) {
            sender = sharedVaultOnA();
        }
        return splitCode(test::await(sender->generatePhysicalDataTransferDTO(text, type)));
    }
    std::shared_ptr<PersoVaultOrchestrator> sender;
};

TEST_F(PhysicalTransferTest, SenderKeepsTheSecondCodeAndTheReceiverOpensTheTextOnce)
{
    const TransferCodeParts code = deposit(QStringLiteral("the secret text"));
    EXPECT_EQ(code.first.size(), 8);
    EXPECT_EQ(code.second.size(), 8);
    EXPECT_NE(code.first, code.second);
    // If nothing was sent, value(0) is an empty body and the check on the first code fails, so the
    // two negative checks cannot make the test pass on their own.
    const QByteArray upload = server->bodiesOf(QStringLiteral("sendEncryptedDataForOneTimeSync")).value(0);
    EXPECT_TRUE(upload.contains(code.first.toUtf8()));
    EXPECT_FALSE(upload.contains(code.second.toUtf8()));
    EXPECT_FALSE(upload.contains("the secret text"));
    EXPECT_EQ(server->lastKeysOf(QStringLiteral("sendEncryptedDataForOneTimeSync")),
              (QStringList{"appVersion", "encryptedData", "syncCode", "syncType", "vaultSyncId", "vaultAuthCode",
                           "deviceIndex"}));

    switchTo(1);
    EXPECT_EQ(receiveText(code.text()), QStringLiteral("the secret text"));
    EXPECT_EQ(server->transferStatus(code.id), QStringLiteral("COMPLETE"));
}

TEST_F(PhysicalTransferTest, AWrongSecondCodeKeepsTheDownloadForTheCorrectedCode)
{
    const TransferCodeParts code = deposit(QStringLiteral("payload"));
    switchTo(1);
    // The id and first code are right, so the download succeeds and the failure comes from opening
    // it on the device.
    EXPECT_THROW(receiveText(TransferCodeParts{code.id, code.first, QStringLiteral("wrong123")}.text()),
                 DecryptionException);
    EXPECT_EQ(server->callCount(kTransferDownloadRoute), 1);

    // The first code kept with the download is the one used, whatever is typed now.
    EXPECT_EQ(receiveText(TransferCodeParts{code.id, QStringLiteral("typo4567"), code.second}.text()),
              QStringLiteral("payload"));
    // Still one call: had "typo4567" gone to the server, it would have been refused as a bad first
    // code.
    EXPECT_EQ(server->callCount(kTransferDownloadRoute), 1);

    // Opened: forgotten, so the same code downloads again and meets the one-time rule.
    EXPECT_THROW(receiveText(code.text()), PhysicalTransferAlreadyConsumed);
    EXPECT_EQ(server->callCount(kTransferDownloadRoute), 2);
}

TEST_F(PhysicalTransferTest, RefusalsReachTheCallerAndCacheNothing)
{
    const TransferCodeParts code = deposit(QStringLiteral("payload"));
    switchTo(1);
    // Hands the exception back so that each expectation can name the type it wants; nullptr means
    // the call went through.
    const auto refusal = [&](const QString& typed, PhysicalDataTransferType type) -> std::exception_ptr {
        try {
            receiveText(typed, type);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    };
    const auto dataRecovery = PhysicalDataTransferType::dataRecovery;
    EXPECT_TRUE(isA<PhysicalTransferBadId>(
        refusal(TransferCodeParts{"nosuchid", code.first, code.second}.text(), dataRecovery)));
    // Eight characters, like a real first code, so it is refused for its value and not for its
    // length.
    EXPECT_TRUE(isA<PhysicalTransferBadCode>(
        refusal(TransferCodeParts{code.id, "badcode1", code.second}.text(), dataRecovery)));
    // A transfer of another kind is not found under this one.
    EXPECT_TRUE(isA<PhysicalTransferBadId>(refusal(code.text(), PhysicalDataTransferType::devicePairing)));
    // A code without its three parts never reaches the server.
    const int before = server->callCount(kTransferDownloadRoute);
    EXPECT_TRUE(isA<PhysicalTransferBadId>(refusal(code.id + QLatin1Char('-') + code.first, dataRecovery)));
    EXPECT_TRUE(isA<PhysicalTransferBadId>(refusal(QString(), dataRecovery)));
    EXPECT_EQ(server->callCount(kTransferDownloadRoute), before);

    // Nothing was kept from the refusals: the right code still downloads and opens.
    EXPECT_EQ(receiveText(code.text()), QStringLiteral("payload"));

    // A fresh transfer is needed: the first one has just been opened and would be refused as
    // consumed, not as expired.
    const TransferCodeParts late = deposit(QStringLiteral("late"));
    server->expireAllTransfers();
    EXPECT_TRUE(isA<PhysicalTransferExpired>(refusal(late.text(), dataRecovery)));
}

TEST_F(PhysicalTransferTest, TheSenderAsksTheStateAndCancelsWithoutTheSecondCode)
{
    const TransferCodeParts code = deposit(QStringLiteral("pairing"), PhysicalDataTransferType::devicePairing);
    const QString withoutSecond = TransferCodeParts{code.id, code.first, QStringLiteral("ignored!")}.text();
    EXPECT_EQ(test::await(PhysicalTransferStories::getPhysicalDataTransferStatus(withoutSecond)),
              PhysicalDataTransferStatus::pending);
    test::await(PhysicalTransferStories::cancelPhysicalDataTransfer(withoutSecond));
    EXPECT_EQ(server->transferStatus(code.id), QString());
    for (const QByteArray& body : server->bodiesOf(QStringLiteral("cancelOneTimeSync"))) {
        EXPECT_FALSE(body.contains("ignored!"));
    }
}

TEST_F(PhysicalTransferTest, AVaultNotRegisteredOnTheServerCannotSend)
{
    // The server is back before the vault tries to send, so the missing sync id is the cause of
    // the exception and not a failed connection.
    serverDown();
    auto offline = createVault(4); // its registration failed: no sync id
    serverUp();
    ASSERT_FALSE(offline->content()->metadata.syncID);
    EXPECT_THROW(test::await(offline->generatePhysicalDataTransferDTO(QStringLiteral("x"),
                                                                      PhysicalDataTransferType::dataRecovery)),
                 MissingVaultSyncIdException);
    // No call at all: the sync id is checked before anything is uploaded.
    EXPECT_EQ(server->callCount(QStringLiteral("sendEncryptedDataForOneTimeSync")), 0);
}

} // namespace
