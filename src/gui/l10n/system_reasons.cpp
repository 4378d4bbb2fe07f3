/*
 * Maps an errno value to a phrase of the current language's table, with the C library's text as
 * the fallback. The table is fetched on each call, so the phrase follows a change of language.
 */
#include "gui/l10n/system_reasons.h"

#include "gui/l10n/l10n.h"

#include <cerrno>
#include <cstring>

namespace vornalis {

QString systemReasonWords(int errorNumber)
{
    const AppLocalizations& texts = l10n();
    // The errors that reading and writing the application's files meet.
    switch (errorNumber) {
    // 0 means no error, so the caller gets an empty string to test for.
    case 0:
        return QString();
    // Both refusals read the same to the user.
    case EACCES:
    case EPERM:
        return texts.system_reason_permission();
    case EROFS:
        return texts.system_reason_read_only();
    case ENOLCK:
        return texts.system_reason_no_locks();
    case ENOSPC:
        return texts.system_reason_no_space();
    case EDQUOT:
        return texts.system_reason_quota();
    case ENOENT:
        return texts.system_reason_not_found();
    case ENOTDIR:
        return texts.system_reason_not_a_folder();
    case EISDIR:
        return texts.system_reason_is_a_folder();
    case EIO:
        return texts.system_reason_input_output();
    case ELOOP:
        return texts.system_reason_too_many_links();
    case ENAMETOOLONG:
        return texts.system_reason_name_too_long();
    case EMFILE:
    case ENFILE:
        return texts.system_reason_too_many_open_files();
    default:
        // strerror answers in the system's 8-bit encoding, hence the local conversion; QString
        // keeps its own copy of the buffer.
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
}

} // namespace vornalis
