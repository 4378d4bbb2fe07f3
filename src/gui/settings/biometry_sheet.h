#pragma once
// The sheet that offers, once, to unlock the current vault with biometrics rather than with the
// master password only. Shown only where the device has biometrics.
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>

class QLabel;
class QRadioButton;

namespace vornalis {

class OnBoardBiometryView : public InWindowDialog {
    Q_OBJECT
public:
    OnBoardBiometryView();
    QString dialogName() const override { return QStringLiteral("biometry_sheet"); }
    QWidget* firstFocus() override;

    QRadioButton* biometryChoice() const { return m_biometry; }
    QRadioButton* passwordChoice() const { return m_password; }
    QLabel* reminder() const { return m_reminder; }

private:
    QCoro::Task<void> onContinue();

    QRadioButton* m_biometry;
    QRadioButton* m_password;
    QLabel* m_reminder;
    bool m_busy = false;
};

} // namespace vornalis
