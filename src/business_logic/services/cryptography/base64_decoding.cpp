#include "business_logic/services/cryptography/base64_decoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vornalis {

namespace {

constexpr std::uint8_t kNotBase64 = 0x80;

constexpr std::array<std::uint8_t, 256> kBase64Values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(kNotBase64);
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    return values;
}();

} // namespace

bool decodeBase64InPlace(QByteArray& buffer, qsizetype from, qsizetype to)
{
    if (from < 0 || to < from || to > buffer.size()) {
        return false;
    }
    char* data = buffer.data();
    const auto* in = reinterpret_cast<const unsigned char*>(data + from);
    // Whole groups of four characters of the alphabet, three bytes each, up to the last group: that
    // one, with its padding if any, and whatever follows a character outside the alphabet, are left
    // to Qt's decoder. Each group's bytes are written before the group's own characters, so what is
    // still to be read is never overwritten.
    const qsizetype size = to - from;
    const qsizetype groups = size / 4 > 0 ? size / 4 - 1 : 0;
    qsizetype group = 0;
    for (; group < groups; ++group) {
        const unsigned char* chars = in + group * 4;
        const std::uint32_t a = kBase64Values[chars[0]];
        const std::uint32_t b = kBase64Values[chars[1]];
        const std::uint32_t c = kBase64Values[chars[2]];
        const std::uint32_t d = kBase64Values[chars[3]];
        if (((a | b | c | d) & kNotBase64) != 0) {
            break;
        }
        const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
        char* out = data + group * 3;
        out[0] = char(bits >> 16);
        out[1] = char(bits >> 8);
        out[2] = char(bits);
    }
    // The rest has the same length modulo four and the same end as the whole text, which is all
    // that the padding rules look at; the groups before it left no bits over.
    const qsizetype restAt = from + group * 4;
    auto rest = QByteArray::fromBase64Encoding(QByteArray(data + restAt, to - restAt),
                                               QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!rest) {
        return false;
    }
    std::memcpy(data + group * 3, rest.decoded.constData(), std::size_t(rest.decoded.size()));
    buffer.truncate(group * 3 + rest.decoded.size());
    return true;
}

} // namespace vornalis
