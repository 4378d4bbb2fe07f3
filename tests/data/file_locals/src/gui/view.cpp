/*
 * File-local helpers: an error test for negative numbers and a text-shortening static function.
 */
namespace vornalis {

static void declaredOnly(int value);

namespace {

bool isNotWritable(int errorNumber) { return errorNumber < 0; }

class Helper {
public:
    static QString label(const QString& text, int width) { return text.left(width); }
};

} // namespace

} // namespace vornalis
