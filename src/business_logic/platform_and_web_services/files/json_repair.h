#pragma once
// Reading of the small JSON files that repair themselves (vault list, settings): a text that does
// not parse is cut back to its longest beginning that does (trailing characters dropped one by
// one, in effect), or to nothing. Before anything is dropped, the damaged file is kept beside the
// original and the repair is written to the day log, so a repair that shrinks a file to its
// default never loses data silently.
#include "business_logic/platform_and_web_services/files/file_repair.h"
#include "business_logic/services/helpers/json.h"

#include <QString>
#include <nlohmann/json.hpp> // the outcome holds a value: only the two readers include this header
#include <optional>

namespace vornalis::json_repair {

struct Outcome {
    std::optional<Json> value; // absent: nothing of more than 2 characters parses
    std::optional<FileRepair> repair; // absent: the text was read as it stood
};

// `badFormatLine` is logged once when the text does not parse as it is (the caller decides what
// it carries). `path` names the file whose bytes are kept as "<path>.damaged-<time>".
Outcome parseWithRepair(const QString& text, const QString& path, const QString& badFormatLine);

// The same for a text that holds one object of independent members (the settings): a damaged text
// keeps every member that can still be read, before and after the damage, instead of its longest
// beginning that parses. Members after a damaged one are found again where a member whose key is
// written like the object's own keys (capitals, digits and "_") starts. The repair names the keys
// lost and whether part of the text could not be read at all.
Outcome parseObjectWithRepair(const QString& text, const QString& path, const QString& badFormatLine);

} // namespace vornalis::json_repair
