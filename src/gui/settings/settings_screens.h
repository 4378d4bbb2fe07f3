#pragma once
// Where every setting of the application lives. The global settings (from the vault list) and the
// settings of the open vault followed by the same global ones (from the vault screen). The screens
// keep no state: they show observable values and call the stories that change them.
#include "gui/shell/navigator.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace vornalis {

// The automatic-lock delays offered, in the order of the drop-down; each label is the same in
// both languages.
struct AutolockDelayChoice {
    const char* label;
    int seconds;
};
inline constexpr AutolockDelayChoice kAutolockDelayChoices[] = {
    {"0s", 0},       {"30s", 30},  {"1min", 60},  {"5min", 300}, {"15min", 900},
    {"30min", 1800}, {"1h", 3600}, {"3h", 10800}, {"6h", 21600}, {"12h", 43200},
};

// The rows every settings screen ends with: the authorised browsers, screenshot protection,
// support and the release notes.
class GlobalSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit GlobalSettingsView(QWidget* parent = nullptr);
    QPushButton* firstRow() const { return m_browsers; }

private:
    QPushButton* m_browsers;
};

class SettingsScreen : public Screen {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("global_settings"); }
    QWidget* firstFocus() override;

private:
    GlobalSettingsView* m_global;
};

class VaultSettingsScreen : public Screen {
    Q_OBJECT
public:
    explicit VaultSettingsScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("vault_settings"); }
    QWidget* firstFocus() override;

    QComboBox* autolockDelayBox() const { return m_delay; }
    QCheckBox* sessionSwitch() const { return m_session; }
    QCheckBox* secureClipboardSwitch() const { return m_clipboard; }

    QCoro::Task<void> onRenamePressed();
    QCoro::Task<void> onDeletePressed();

private:
    void refreshValues();
    QCoro::Task<void> afterChange(QCoro::Task<void> change);

    QPushButton* m_password;
    QComboBox* m_delay;
    QCheckBox* m_session;
    QCheckBox* m_clipboard;
};

} // namespace vornalis
