#pragma once
// The master-password dialog as stories drive it: the story hands the dialog a check, the dialog
// calls it for each password typed, stays open on a failed or erroneous check, and answers the
// password that succeeded, or nothing when the user closed it.
#include "business_logic/external_models/perso_server_records.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vornalis {

using CheckPasswordCallback = std::function<QCoro::Task<CheckPasswordResult>(QString password)>;
using AskPasswordCallback = std::function<QCoro::Task<std::optional<QString>>(CheckPasswordCallback check)>;

} // namespace vornalis
