/*
 * Lays out the page that shows a trusted contact's recovery code, and supplies the page, QR code,
 * code row and finish button builders it is made of. The constructor does the work once: the kind
 * picks the title and the link builder, the link becomes the QR image, and the same raw code goes
 * into the copy row. Nothing refreshes the page afterwards, so a screen keeps the code and expiry
 * it was given.
 */
#include "gui/contacts/contact_code_screens.h"
#include "gui/shell/vault_home.h"

#include "business_logic/business_state/trusted_contact/backup_methods.h"
#include "gui/contacts/contact_tile_actions.h"
#include "gui/contacts/new_contact_screens.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/clipboard_button.h"
#include "gui/l10n/l10n.h"
#include "gui/l10n/short_date.h"
#include "gui/shell/url_dialog.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornalis {

namespace {

constexpr int kContactQrSide = 200;

} // namespace

QVBoxLayout* makeContactPage(Screen* screen, const QString& title)
{
    QVBoxLayout* layout = makeScrollingPage(screen, title);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);
    // Links and codes wrap or shrink: the page never scrolls sideways.
    if (auto* scroll = screen->findChild<QScrollArea*>()) {
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return layout;
}

QLabel* makeLinkQrCode(const QString& link, QWidget* parent)
{
    auto* qr = new QLabel(parent);
    // The size is fixed before the image is known, so the page keeps its layout when no image
    // comes back and the label stays blank.
    qr->setFixedSize(kContactQrSide, kContactQrSide);
    qr->setAccessibleName(l10n().contact_qr_name());
    const QImage image = UrlDialog::qrImage(link);
    if (!image.isNull()) {
        // Fast transformation takes the nearest pixel, so the squares keep hard black and white
        // edges; smooth scaling would blur them to grey and make the code harder to scan.
        qr->setPixmap(QPixmap::fromImage(
            image.scaled(kContactQrSide, kContactQrSide, Qt::KeepAspectRatio, Qt::FastTransformation)));
    }
    return qr;
}

QHBoxLayout* makeCodeRow(const QString& code, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    auto* text = new QLabel(code, parent);
    // Evaluated left to right in integers: 18 * 4 is 72, and 72 / 3 is 24. Written as 18 * (4 / 3)
    // it would stay 18.
    text->setFont(Theme::textFont(18 * 4 / 3));
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAccessibleName(l10n().contact_code_label());
    row->addStretch(1);
    row->addWidget(text);
    row->addWidget(new ClipboardButton(code, l10n().contact_code_label(), true, std::nullopt, parent));
    row->addStretch(1);
    return row;
}

QPushButton* makeFinishButton(QWidget* parent)
{
    auto* finish = new QPushButton(l10n().finish(), parent);
    finish->setProperty("role", QStringLiteral("raised"));
    finish->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The parent is the connection's context, so the handler is dropped when the parent is
    // destroyed.
    QObject::connect(finish, &QPushButton::clicked, parent, [] { returnToVaultScreen(); });
    return finish;
}

ContactCodeScreen::ContactCodeScreen(Kind kind, QString contactName, DateTime expiry, QString code, QWidget* parent)
    : Screen(parent), m_kind(kind)
{
    const AppLocalizations& texts = l10n();
    const bool data = kind == Kind::dataBackup;
    QVBoxLayout* body = makeContactPage(this, data ? texts.restore_data_title() : texts.restore_password_title());
    auto* explanation =
        new QLabel(texts.restore_code_message(contactName, shortDateText(expiry), codeExpiryTime(expiry)), this);
    explanation->setWordWrap(true);
    // The message contains the contact's name, so it is shown as plain text: markup in a name must
    // not be rendered.
    explanation->setTextFormat(Qt::PlainText);
    body->addWidget(explanation);
    m_link = data ? buildDataBackupProtocolLink(code) : buildPasswordBackupProtocolLink(code);
    m_qr = makeLinkQrCode(m_link, this);
    body->addWidget(m_qr, 0, Qt::AlignHCenter);
    body->addLayout(makeCodeRow(code, this));
    body->addStretch(1);
    m_finish = makeFinishButton(this);
    body->addWidget(m_finish);
}

QString ContactCodeScreen::screenName() const
{
    // Derived from the kind, not from the subclass, so a plain ContactCodeScreen reports the same
    // name as the matching subclass.
    return m_kind == Kind::dataBackup ? QStringLiteral("contact_backup_to_restore")
                                      : QStringLiteral("contact_master_password_to_restore");
}

QWidget* ContactCodeScreen::firstFocus() { return m_finish; }

} // namespace vornalis
