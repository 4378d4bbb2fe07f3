#pragma once
// The form of an internet account, shared by its creation and edition screens: name (with
// website suggestions), login (with suggestions), password (eye, generator, live strength and
// advice), one-time-password key, addresses, note and the "Add a field" menu, with Save pinned
// at the bottom. It never writes to the vault: Save hands the values to its host screen.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/totp_url_descriptor.h"
#include "business_logic/services/strength/vornalis_zxcvbn.h"
#include "business_to_ui_model/credential_element_state.h"

#include <QCoroTask>
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vornalis {

class FolderPickerField;
class SteadyLabel;

// What the form hands to its screen, and the screen to the story: every address field in order,
// empty ones included (the story keeps the valid ones), and no note when it is empty.
using InternetAccountFormValues = InternetAccountFields;

// A horizontal row of suggestions (one tab stop; arrows move, Enter or a click chooses). It hides
// while empty; the form keeps its room, so that nothing moves as it comes and goes.
class SuggestionRow : public QListWidget {
    Q_OBJECT
public:
    SuggestionRow(const QString& name, QWidget* parent = nullptr);
    void setSuggestions(const QStringList& texts);
    QStringList suggestions() const;

Q_SIGNALS:
    void chosen(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class InternetAccountForm : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool enterMovesOn = true;
        bool websiteSuggestionsShown = true;
        // The vault has folders besides the root: the account may go into one of them.
        bool folderPickerShown = false;
    };

    InternetAccountForm(const InternetAccountState* start, std::function<void(InternetAccountFormValues)> onSubmit,
                        Options options, QWidget* parent = nullptr);

    void setSubmitEnabled(bool enabled);
    bool isSubmitEnabled() const { return m_submitEnabled; }
    // Validates, then hands the values to the host; nothing while submitting is disabled.
    void submit();
    // What the fields hold now, as Save would hand them over.
    InternetAccountFormValues values() const;
    // Whether the user changed anything since the form opened (leaving then asks first).
    bool isChanged() const;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* loginField() const { return m_login; }
    QLineEdit* passwordField() const { return m_password; }
    QToolButton* generatorButton() const { return m_generator; }
    QToolButton* passwordEyeButton() const { return m_passwordEye; }
    QList<QLineEdit*> urlFields() const;
    QPlainTextEdit* noteField() const { return m_note; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* addFieldButton() const { return m_addField; }
    QMenu* addFieldMenu() const { return m_addMenu; }
    QWidget* totpRow() const { return m_totpRow; }
    FolderPickerField* folderField() const { return m_folder; }
    const QString& parentID() const { return m_parentID; }
    QLineEdit* totpField() const { return m_totpField; }
    QToolButton* totpDeleteButton() const { return m_totpDelete; }
    SuggestionRow* websiteSuggestions() const { return m_websites; }
    SuggestionRow* loginSuggestions() const { return m_logins; }
    const std::optional<TotpUrlDescriptor>& totp() const { return m_totp; }
    const StrengthEstimate& strength() const { return m_strength; }
    QLabel* strengthWarning() const;
    QLabel* strengthSuggestions() const { return m_suggestions; }
    // The advice while the password is typed, in a room that keeps its height whether it shows or
    // not: it covers no field and moves none.
    QWidget* strengthAdvice() const { return m_advicePopup; }

    void addUrlField(const QString& text = QString());
    void showNote();
    // The generator button: opens the sheet and takes what it proposes.
    QCoro::Task<void> openGenerator();
    // The "TOTP" entry: the key entry screen, whose answer becomes the key.
    QCoro::Task<void> askTotpKey();
    QCoro::Task<void> confirmTotpRemoval();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct UrlRow {
        QWidget* row;
        QLabel* label;
        QLineEdit* field;
        QLabel* error;
        QToolButton* remove = nullptr; // none on the first row
    };

    void bindEnter(QLineEdit* field);
    void moveFocusOn(QWidget* from);
    void rate();
    void refreshSuggestions();
    void placeAdvice();
    void refreshUrlLabels();
    void refreshTotp();
    void refreshWebsites();
    void refreshLogins();
    void removeUrlField(QWidget* row);
    void fillAddMenu();

    std::function<void(InternetAccountFormValues)> m_onSubmit;
    Options m_options;
    bool m_submitEnabled = true;
    QString m_parentID;
    std::optional<TotpUrlDescriptor> m_totp;
    VornalisZxcvbn m_estimator{false};
    StrengthEstimate m_strength;
    QStringList m_allLoginSuggestions;

    QVBoxLayout* m_column;
    SuggestionRow* m_websites = nullptr;
    QLineEdit* m_name;
    QLabel* m_nameError;
    QLineEdit* m_login;
    SuggestionRow* m_logins;
    QLineEdit* m_password;
    QToolButton* m_passwordEye;
    QToolButton* m_generator;
    SteadyLabel* m_warning;
    QFrame* m_advicePopup;
    QLabel* m_suggestions;
    QWidget* m_totpRow;
    QLineEdit* m_totpField;
    QToolButton* m_totpDelete;
    QVBoxLayout* m_urlLayout;
    FolderPickerField* m_folder = nullptr;
    QList<UrlRow> m_urls;
    QWidget* m_noteBox;
    bool m_noteShown = false;
    QPlainTextEdit* m_note;
    QPushButton* m_addField;
    QMenu* m_addMenu;
    QPushButton* m_save;
    InternetAccountFormValues m_startValues;
};

} // namespace vornalis
