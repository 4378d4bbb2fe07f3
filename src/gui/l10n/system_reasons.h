#pragma once
// The system's reason for a file or folder it refused (errno), in the window's language: the
// system's own words (strerror) follow the system's language, which may not be the window's.
#include <QString>

namespace vornalis {

// The reason for the system error `errorNumber`, lower case, to stand in a sentence; the system's
// own words for an error that the window does not word itself, and nothing for 0.
QString systemReasonWords(int errorNumber);

} // namespace vornalis
