#pragma once
// The start body that the entry point hands to the start-up: the window and its visibility, then
// the business logic. Above every feature, it installs what they show for the stories (a browser's
// requests, a pairing link, the other app links) and opens the first screen, the vault list. A
// failure is reported under "bootstrap" and the window shows it instead of the first screen.
#include <QCoroTask>
#include <QPointer>

class QObject;

namespace vornalis {

class MainWindow;

QCoro::Task<void> runApplication(QPointer<MainWindow> window);
// Fetches the urgent message while the window is visible and pauses while it is not, for as long
// as `owner` lives.
void useEmergencyMessagePolling(QObject* owner);

} // namespace vornalis
