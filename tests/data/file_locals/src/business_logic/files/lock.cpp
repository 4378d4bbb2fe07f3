/*
 * Keeps small helpers in an unnamed namespace, so their names stay private to this translation
 * unit, and defines Lock::make outside it, which returns its argument unchanged.
 */
#include <cerrno>

namespace vornalis {

// namespace { bool isNotWritable(char* text) { return true; } }

namespace {

bool isNotWritable(int errorNumber) { return errorNumber == EACCES || errorNumber == EROFS; }

int count(const QList<int>& values) { return int(values.size()); }
const auto twice = [](int value) { return 2 * value; };

QString label(const QString &text, int width = 3) { return text.left(width); }
static void declaredOnly(int value);

} // namespace

int Lock::make(int value) { return value; }

} // namespace vornalis
