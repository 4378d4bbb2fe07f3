#pragma once
// "Connect a new device": an address to open on another device, as a QR code and as text, with a
// copy button. The organisation device list shows the organisation's set-up address with it.
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>
#include <QImage>

class QLabel;

namespace vornalis {

class UrlDialog : public InWindowDialog {
    Q_OBJECT
public:
    explicit UrlDialog(const QString& url, QWidget* parent = nullptr);
    QString dialogName() const override { return QStringLiteral("url_dialog"); }
    QWidget* firstFocus() override;
    QLabel* qrCode() const { return m_qr; }

    // The QR code of a text, one pixel per module with a four-module quiet zone; a null image when
    // the text cannot be encoded.
    static QImage qrImage(const QString& text);

private:
    QLabel* m_qr;
    QWidget* m_copy;
};

// Completes when the dialog closes ("CANCEL" or Escape; a click outside does not close it).
QCoro::Task<void> showUrlDialog(QString url);

} // namespace vornalis
