#pragma once
// Reading of the small JSON files that repair themselves (vault list, settings): trailing
// characters are dropped one by one until the text parses. Before anything is dropped, the
// damaged file is kept beside the original and the repair is written to the day log, so a
// repair that shrinks a file to its default never loses data silently.
#include "business_logic/services/helpers/json.h"

#include <QString>

namespace vornalis::json_repair {

struct Outcome {
    std::optional<Json> value; // absent: the text shrank to 2 characters or fewer
    bool repaired = false;
};

// `badFormatLine` is logged once when the text does not parse as it is (the caller decides what
// it carries). `path` names the file whose bytes are kept as "<path>.damaged-<time>".
Outcome parseWithRepair(const QString& text, const QString& path, const QString& badFormatLine);

} // namespace vornalis::json_repair
