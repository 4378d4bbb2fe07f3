// The keyed hash behind the fold's identifier look-ups.
#include "business_logic/services/cryptography/keyed_short_hash.h"

#include <gtest/gtest.h>

#include <set>

using namespace vornalis;

TEST(KeyedShortHashTest, EqualTextsHashAlikeAndEveryCharacterCounts)
{
    EXPECT_EQ(keyedShortHash(QStringLiteral("1_42")), keyedShortHash(QString::number(1) + QStringLiteral("_42")));
    // Texts that differ only in their last character, in a character's high byte, or in length.
    const QString texts[] = {QStringLiteral("1_42"),       QStringLiteral("1_43"),       QStringLiteral("1_4"),
                             QStringLiteral("1_42\u0100"), QStringLiteral("1_42\u0200"), QString(),
                             QStringLiteral("a/1_42")};
    std::set<std::uint64_t> hashes;
    for (const QString& text : texts) {
        hashes.insert(keyedShortHash(text));
    }
    EXPECT_EQ(hashes.size(), std::size(texts));
}
