#pragma once
// The start body that the entry point hands to the start-up: the window and its visibility, then
// the business logic. A failure is reported under "bootstrap" and the window shows it instead of
// the first screen.
#include <QCoroTask>
#include <QPointer>

namespace vornalis {

class MainWindow;

QCoro::Task<void> runApplication(QPointer<MainWindow> window);

} // namespace vornalis
