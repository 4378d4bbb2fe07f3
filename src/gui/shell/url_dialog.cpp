/*
 * Draws an address as a QR code and shows it in a dialog above the same address as text, so that
 * it can be scanned, selected or copied. The constructor does all the work: it asks qrImage for a
 * picture of one pixel per module, enlarges that to the label's size, then stacks the message, the
 * address and the copy button below it. When no code can be made the label stays empty and the
 * text still serves.
 */
#include "gui/shell/url_dialog.h"

#include "gui/kit/clipboard_button.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <qrencode.h>

#include <memory>

namespace vornalis {

namespace {

constexpr int kQrSide = 200;
constexpr int kQuietZone = 4;

} // namespace

QImage UrlDialog::qrImage(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets libqrencode take the smallest symbol that holds the text; the deleter frees
    // it on each way out.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) {
        return {};
    }
    // The quiet zone lies on both sides: a symbol 25 modules wide gives an image of 33 pixels.
    const int side = code->width + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_Mono);
    // Each pixel is an index into the two colours set below, so starting from 1 (white) leaves
    // only the dark modules to draw.
    image.fill(1);
    image.setColor(0, qRgb(0, 0, 0));
    image.setColor(1, qRgb(255, 255, 255));
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each module tells whether it is dark.
            if (code->data[y * code->width + x] & 1) {
                image.setPixel(x + kQuietZone, y + kQuietZone, 0);
            }
        }
    }
    return image;
}

UrlDialog::UrlDialog(const QString& url, QWidget* parent) : InWindowDialog(parent)
{
    const AppLocalizations& texts = l10n();
    setTitle(texts.url_dialog_title());
    m_qr = new QLabel(this);
    m_qr->setFixedSize(kQrSide, kQrSide);
    m_qr->setAccessibleName(texts.url_dialog_qr_name());
    const QImage image = qrImage(url);
    if (!image.isNull()) {
        // Fast scaling repeats pixels instead of blending them, which keeps the edges of the
        // modules sharp for a camera.
        m_qr->setPixmap(
            QPixmap::fromImage(image.scaled(kQrSide, kQrSide, Qt::KeepAspectRatio, Qt::FastTransformation)));
    }
    content()->addWidget(m_qr, 0, Qt::AlignHCenter);
    auto* message = new QLabel(texts.url_dialog_message(), this);
    message->setWordWrap(true);
    content()->addWidget(message);
    auto* address = new QLabel(url, this);
    // Without this Qt could take an address holding markup for rich text and show something else.
    address->setTextFormat(Qt::PlainText);
    address->setWordWrap(true);
    address->setAlignment(Qt::AlignCenter);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    content()->addWidget(address);
    auto* cancel = addAction(texts.dialog_cancel());
    connect(cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    // The address is no secret: copied as plain text.
    auto* copy = new ClipboardButton(url, texts.url_label(), false, std::nullopt, this);
    m_copy = copy;
    content()->addWidget(copy, 0, Qt::AlignHCenter);
}

QWidget* UrlDialog::firstFocus() { return m_copy; }

QCoro::Task<void> showUrlDialog(QString url)
{
    auto shown = showInWindow(new UrlDialog(url));
    co_await std::move(shown);
}

} // namespace vornalis
