#pragma once
// Importing a file of credentials into the open vault: what files are accepted, a button that runs
// the import, how seven common browsers export their passwords (a card each, opening a help
// dialog), and the column names a hand-made CSV file must use.
#include "gui/exchange/password_managers.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/navigator.h"

#include <QAbstractButton>
#include <QPushButton>
#include <exception>

namespace vornalis {

class ImportCredentialsScreen : public Screen {
    Q_OBJECT
public:
    explicit ImportCredentialsScreen(QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("import_credentials"); }
    QWidget* firstFocus() override;
    QPushButton* chooseFileButton() const { return m_choose; }

private:
    void runImport();

    QPushButton* m_choose;
};

// A flat light-grey card with the manager's picture and name; a click, Space or Enter anywhere on it
// runs `onTap`.
class PasswordManagerCard : public QAbstractButton {
    Q_OBJECT
public:
    PasswordManagerCard(const PasswordManagerData& data, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The steps of one manager's export, with a "CLOSE" button.
class ExportPasswordFromAnotherManagerDialog : public InWindowDialog {
    Q_OBJECT
public:
    explicit ExportPasswordFromAnotherManagerDialog(const QList<ManagerInstruction>& instructions,
                                                    QWidget* parent = nullptr);
    QString dialogName() const override { return QStringLiteral("export_help_dialog"); }
    QWidget* firstFocus() override { return m_close; }

private:
    QPushButton* m_close;
};

} // namespace vornalis
