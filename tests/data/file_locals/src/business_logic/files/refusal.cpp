/*
 * File-local helpers next to Lock::make, which adds one. isNotWritable has two bodies told apart
 * by scope: EROFS or EACCES here, anything nonzero inside other. kText merely holds function-like
 * text.
 */
#include <cerrno>

namespace vornalis {

namespace {

bool isNotWritable(int code) { return code == EROFS || code == EACCES; }

int count(const QStringList& values) { return int(values.size()); }
const auto twice = [](int value) { return 2 * value; };
static void declaredOnly(int value);

static QString label(const QString& name, int) { return name; }

const char* kText = "static void declaredOnly(int value) { }";

} // namespace

int Lock::make(int value) { return value + 1; }

namespace other {
namespace {
bool isNotWritable(int errorNumber) { return errorNumber != 0; }
} // namespace
} // namespace other

} // namespace vornalis
