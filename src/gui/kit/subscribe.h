#pragma once
// The one way widgets listen to observable values: the listener is removed when the widget is
// destroyed, so a value never calls into a dead widget. Observable values outlive widgets.
#include "business_logic/services/helpers/value_notifier.h"

#include <QObject>
#include <functional>

namespace vornalis {

inline void subscribe(QObject* owner, Listenable& value, std::function<void()> onChange)
{
    const auto id = value.addListener(std::move(onChange));
    QObject::connect(owner, &QObject::destroyed, [&value, id] { value.removeListener(id); });
}

} // namespace vornalis
