#pragma once
// The eye button beside a secret field: shows or hides what the field holds.
#include <QToolButton>

class QLineEdit;

namespace vornalis {

class ObscureTextButton : public QToolButton {
    Q_OBJECT
public:
    ObscureTextButton(QLineEdit* field, QString label, QWidget* parent = nullptr);

private:
    void sync();
    QLineEdit* m_field;
    QString m_label;
};

} // namespace vornalis
