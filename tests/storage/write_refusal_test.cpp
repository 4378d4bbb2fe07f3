// A write the system refuses is told as the user can act on it: a full disk or a folder that
// cannot be written to; the file already there is left whole.
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/write_refusal.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "storage/storage_fixture.h"

#include <cerrno>
#include <limits>

namespace vornalis::test {
namespace {

class WriteRefusalTest : public StorageTest {
protected:
    void TearDown() override
    {
        write_refusal::setFaultForTests({});
        StorageTest::TearDown();
    }
};

enum class Told { diskFull, notWritable, other };

Told toldFor(const std::function<void()>& failing)
{
    try {
        failing();
    } catch (const DiskFullException&) {
        return Told::diskFull;
    } catch (const FolderNotWritableException&) {
        return Told::notWritable;
    } catch (const FileAccessError&) {
        return Told::other;
    }
    ADD_FAILURE() << "nothing was raised";
    return Told::other;
}

TEST_F(WriteRefusalTest, TheSystemsReasonOrElseTheFolderSaysWhatStandsInTheWay)
{
    const QString file = path(QStringLiteral("v6-vault1.DATA.txt"));
    struct Case {
        int errorNumber;
        qint64 neededBytes;
        Told told;
    };
    const std::vector<Case> cases = {
        {ENOSPC, 10, Told::diskFull},
        {EDQUOT, 10, Told::diskFull},
        {EROFS, 10, Told::notWritable},
        {EACCES, 10, Told::notWritable},
        {EPERM, 10, Told::notWritable},
        // The reason was lost: this folder can be written to, so only a lack of room explains it.
        {0, std::numeric_limits<qint64>::max() / 2, Told::diskFull},
        {EIO, 10, Told::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorNumber);
        EXPECT_EQ(
            toldFor([&] { write_refusal::raiseRefusal(file, c.errorNumber, c.neededBytes, QStringLiteral("x")); }),
            c.told);
    }
    // A folder that does not exist cannot be written to.
    EXPECT_EQ(
        toldFor([&] { write_refusal::raiseRefusal(path(QStringLiteral("gone/v6-uuid")), 0, 1, QStringLiteral("x")); }),
        Told::notWritable);
}

TEST_F(WriteRefusalTest, ARefusedVaultWriteLeavesTheFileAsItWas)
{
    await(PersoVaultPersistor::write(1, QStringLiteral("first\nline")));
    for (const int error : {ENOSPC, EROFS}) {
        write_refusal::setFaultForTests(
            [error](const QString& shortName) { return shortName == PersoVaultPersistor::fileName(1) ? error : 0; });
        const Told told = toldFor([] { await(PersoVaultPersistor::write(1, QStringLiteral("second\nline"))); });
        EXPECT_EQ(told, error == ENOSPC ? Told::diskFull : Told::notWritable);
        EXPECT_EQ(*await(PersoVaultPersistor::read(1)), QStringLiteral("first\nline"));
        // Other files are written as usual.
        await(PersoVaultPersistor::write(2, QStringLiteral("other")));
    }
    write_refusal::setFaultForTests({});
    await(PersoVaultPersistor::write(1, QStringLiteral("second\nline")));
    EXPECT_EQ(*await(PersoVaultPersistor::read(1)), QStringLiteral("second\nline"));
}

} // namespace
} // namespace vornalis::test
