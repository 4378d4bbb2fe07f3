#pragma once
// The prompts of the desktop application: the update dialog that the periodic version check opens
// (blocking below the server's minimum version: no "LATER", and neither Escape nor a click outside
// closes it), its download page during a store installation, and the rating question.
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>

class QPushButton;

namespace vornalis {

class AppUpdateDialog : public InWindowDialog {
    Q_OBJECT
public:
    AppUpdateDialog(bool isBlocking, const QString& currentVersion, const QString& expectedVersion,
                    QWidget* parent = nullptr);
    QString dialogName() const override { return QStringLiteral("app_update_dialog"); }
    QWidget* firstFocus() override;
    void onBack() override;

    QPushButton* laterButton() const { return m_later; }
    QPushButton* updateButton() const { return m_update; }

private:
    QCoro::Task<void> update();

    bool m_blocking;
    QPushButton* m_later = nullptr;
    QPushButton* m_update;
};

// Opens the update dialog and completes when it closes.
QCoro::Task<void> showAppUpdateDialog(QString currentVersion, QString expectedVersion, bool isBlocking);
// Sets the update check's dialog (at most one open at a time) and starts the periodic check.
void usePeriodicAppVersionCheck();
// Asks for a rating when the run may ask (store builds only); does not wait.
void suggestAppRatingIfNeeded();

} // namespace vornalis
