#include "business_logic/platform_and_web_services/files/json_repair.h"
#include "storage/storage_fixture.h"

#include <nlohmann/json.hpp>

#include <vector>

using namespace vornalis;

namespace {

class JsonRepairTest : public vornalis::test::StorageTest {
protected:
    // Repairs `text` as read from a file that is not there, so that no copy is made.
    json_repair::Outcome repair(const QByteArray& text) const
    {
        return json_repair::parseWithRepair(QString::fromUtf8(text), path(QStringLiteral("v6-absent.json")),
                                            QStringLiteral("Bad format"));
    }
};

// The repair's definition: drop the last character until the text parses, and stop with nothing
// at 2 characters or fewer.
std::optional<Json> byDroppingCharacters(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    for (qsizetype size = text.size(); size > 2; --size) {
        if (std::optional<Json> value = json::tryParse(text.left(size).toUtf8())) {
            return value;
        }
    }
    return std::nullopt;
}

std::string shown(const std::optional<Json>& value) { return value ? value->dump() : std::string("nothing"); }

} // namespace

// Every cut, every tail of stray characters and every damaged character of these documents
// repairs to exactly what dropping characters one by one gives.
TEST_F(JsonRepairTest, RepairKeepsTheLongestBeginningThatParses)
{
    const QByteArray documents[] = {
        R"({"a":[1,2.5e-3,{"b":"x}]\"y"}],"c":null,"d":true})",
        "[{\"k\":\"\\\\\"},false,\"\xc3\xa9t\xc3\xa9\",-0.5E+2] ",
        " \n\t{\"s\":\"[{\"} \r\n",
        "\xef\xbb\xbf{\"bom\":1}",
        R"("text \" inside")",
        "-12.5e+3",
        "true",
        "null",
        "{}",
    };
    const QByteArray tails[] = {"x", "}}", " ", " \n x", "]", "\"", R"({"z":1})", ",", "0", "e5", ".5", "\xc3\xa9"};
    std::vector<QByteArray> texts;
    for (const QByteArray& document : documents) {
        for (qsizetype size = 0; size <= document.size(); ++size) {
            texts.push_back(document.left(size));
        }
        for (const QByteArray& tail : tails) {
            texts.push_back(document + tail);
        }
        for (qsizetype at = 0; at < document.size(); ++at) {
            QByteArray damaged = document;
            damaged[at] = '#';
            texts.push_back(damaged);
        }
    }
    for (const QByteArray& text : texts) {
        if (QString::fromUtf8(text).toUtf8() != text) {
            continue; // a cut inside a multi-byte character is not a text the files hold
        }
        SCOPED_TRACE(text.toStdString());
        const json_repair::Outcome outcome = repair(text);
        EXPECT_EQ(shown(outcome.value), shown(byDroppingCharacters(text)));
        const bool parsesAsItStands = QString::fromUtf8(text).size() <= 2 || json::tryParse(text).has_value();
        EXPECT_EQ(outcome.repair.has_value(), !parsesAsItStands);
    }
}

// Large damaged files repair in one pass over the text, within the nesting limit of every other
// reader: nothing nested beyond it is accepted, whole or cut short.
TEST_F(JsonRepairTest, LargeDamagedFilesRepair)
{
    constexpr qsizetype kSize = 1 << 20;
    const QByteArray list = R"({"nextVaultIndex":2,"persoVaultList":[{"index":1,"name":")";
    const QByteArray longName = list + QByteArray(kSize, 'n') + R"("}],"proVaultList":[]})";
    const struct {
        const char* what;
        QByteArray text;
        const char* expected; // nullptr: nothing
    } cases[] = {
        {"cut inside a text", longName.left(longName.size() - 30), nullptr},
        {"cut inside nested arrays", list + "\"}]," + QByteArray(kSize, '['), nullptr},
        {"complete, too deep", QByteArray(15000, '[') + QByteArray(15000, ']'), nullptr},
        {"too deep inside an object", "{\"a\":" + QByteArray(15000, '[') + QByteArray(15000, ']') + "}", nullptr},
        {"junk after the list", R"({"a":[1]})" + QByteArray(kSize, '\x01'), R"({"a":[1]})"},
        {"junk inside a text", longName.left(kSize / 2) + '\x01' + longName.mid(kSize / 2), nullptr},
        {"junk only", QByteArray(kSize, '~'), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const json_repair::Outcome outcome = repair(c.text);
        EXPECT_TRUE(outcome.repair.has_value());
        EXPECT_EQ(shown(outcome.value), c.expected ? std::string(c.expected) : std::string("nothing"));
    }
}

// The copy is what the start-up code shows the user; a copy that could not be made is said so,
// and the repair goes on.
TEST_F(JsonRepairTest, RepairTellsWhereTheDamagedCopyIs)
{
    const QByteArray damaged = R"({"a":1}}})";
    writeRaw(QStringLiteral("v6-some.json"), damaged);
    const json_repair::Outcome kept = json_repair::parseWithRepair(
        QString::fromUtf8(damaged), path(QStringLiteral("v6-some.json")), QStringLiteral("Bad format"));
    const QStringList copies = entries().filter(QStringLiteral("v6-some.json.damaged-"));
    ASSERT_EQ(copies.size(), 1);
    ASSERT_TRUE(kept.repair.has_value());
    EXPECT_EQ(kept.repair->damagedCopyPath, path(copies.first()));
    EXPECT_EQ(readRaw(copies.first()), damaged);

    file_io::setBeforeReplaceHookForTests([](const QString&) { throw std::runtime_error("disk full"); });
    const json_repair::Outcome notKept = json_repair::parseWithRepair(
        QString::fromUtf8(damaged), path(QStringLiteral("v6-some.json")), QStringLiteral("Bad format"));
    file_io::setBeforeReplaceHookForTests({});
    ASSERT_TRUE(notKept.repair.has_value());
    EXPECT_EQ(notKept.repair->damagedCopyPath, std::nullopt);
    EXPECT_EQ(shown(notKept.value), R"({"a":1})");
    EXPECT_TRUE(
        todaysLog().contains(QStringLiteral("Repaired v6-some.json; the damaged file could not be kept: disk full")));

    const json_repair::Outcome sound = json_repair::parseWithRepair(
        QStringLiteral(R"({"a":1})"), path(QStringLiteral("v6-some.json")), QStringLiteral("Bad format"));
    EXPECT_EQ(sound.repair, std::nullopt);
}
