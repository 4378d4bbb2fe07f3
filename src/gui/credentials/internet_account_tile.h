#pragma once
// An internet account unfolded: one card per item of information (login, password with its
// advice, one-time code, each address, note), each with its copy and action buttons.
#include "business_to_ui_model/credential_element_state.h"
#include "business_to_ui_model/view_model_lists.h"
#include "gui/kit/tile_card.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QToolButton;

namespace vornalis {

class ClipboardButton;
class TotpCard;

// The password card: hidden as one "*" per character until the eye button shows it; copy; and
// the history of the account's passwords, from which an old one can be restored.
class PasswordCard : public TileCard {
    Q_OBJECT
public:
    PasswordCard(QString password, QString accountId, QWidget* parent = nullptr);

    void setPassword(const QString& password);
    QString password() const { return m_password; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    QToolButton* eyeButton() const { return m_eye; }
    QToolButton* historyButton() const { return m_history; }

private:
    void openHistory();

    QString m_password;
    QString m_accountId;
    bool m_hidden = true;
    QToolButton* m_eye;
    ClipboardButton* m_copy;
    QToolButton* m_history;
};

class InternetAccountTileContent : public QWidget {
    Q_OBJECT
public:
    explicit InternetAccountTileContent(ViewModelPtr<InternetAccountState> account, QWidget* parent = nullptr);

    const InternetAccountState& account() const { return *m_account; }
    PasswordCard* passwordCard() const { return m_password; }
    TotpCard* totpCard() const { return m_totp; }

private:
    QCoro::Task<void> openLink(QString url);

    ViewModelPtr<InternetAccountState> m_account;
    PasswordCard* m_password = nullptr;
    TotpCard* m_totp = nullptr;
};

// The note card: a button that opens the note in a dialog.
class NoteCard : public TileCard {
    Q_OBJECT
public:
    explicit NoteCard(QString note, QWidget* parent = nullptr);

private:
    QString m_note;
};

// The dialog titled "Note" with the note as selectable text and one "CLOSE" button.
QCoro::Task<void> showNoteDialog(QString note);

} // namespace vornalis
