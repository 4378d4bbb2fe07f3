#pragma once
// The start body that the entry point hands to the start-up: the window and its visibility, then
// the business logic. Above every feature, it installs what they show for the stories (a browser's
// requests, a pairing link, the other app links) and opens the first screen, the vault list. A
// failure is reported under "bootstrap" and the window shows it instead of the first screen, and
// says it on the error output.
#include <QCoroTask>
#include <QPointer>

#include <exception>

class QObject;

namespace vornalis {

class MainWindow;

QCoro::Task<void> runApplication(QPointer<MainWindow> window);
// What the entry point runs: the error reporter set up (AppInitializer::setupErrors), which runs
// the start body above. A failure of either is shown in the window, which comes to the front.
QCoro::Task<void> startApplication(QPointer<MainWindow> window);
// Shows `failure` in the window instead of the first screen, and reports it under "bootstrap".
QCoro::Task<void> showStartFailure(QPointer<MainWindow> window, std::exception_ptr failure);
// Fetches the urgent message while the window is visible and pauses while it is not, for as long
// as `owner` lives.
void useEmergencyMessagePolling(QObject* owner);

} // namespace vornalis
