#pragma once
// Base64 decoding of large texts (a vault's box is megabytes of it) in the buffer that holds them.
#include <QByteArray>

namespace vornalis {

// Decodes the Base64 in buffer[from, to) into the front of the same buffer, which is then cut to
// the decoded bytes. The text is read exactly as QByteArray::fromBase64Encoding reads it with
// AbortOnBase64DecodingErrors (the standard alphabet, one or two '=' only to end a text whose
// length is a multiple of four, a last incomplete group decoded as far as it goes); false, with the
// buffer's content unspecified, where that would refuse it.
bool decodeBase64InPlace(QByteArray& buffer, qsizetype from, qsizetype to);

} // namespace vornalis
