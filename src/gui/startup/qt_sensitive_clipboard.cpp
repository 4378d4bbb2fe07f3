/*
 * Puts texts on the clipboard and takes secrets back: `copySensitiveText` remembers the text and
 * starts `m_expiry`, which calls `expire`. A plain copy leaves that timer running, and the
 * comparison in `expire` spares the newer text.
 */
#include "gui/startup/qt_sensitive_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vornalis {

QtSensitiveClipboard::QtSensitiveClipboard(QClipboard* clipboard, QObject* parent)
    : QObject(parent), m_clipboard(clipboard ? clipboard : QGuiApplication::clipboard())
{
}

void QtSensitiveClipboard::installForApplication()
{
    SensitiveClipboard::install(std::make_shared<QtSensitiveClipboard>());
}

void QtSensitiveClipboard::copySensitiveText(const QString& text, int secondsToLive)
{
    if (!m_clipboard) {
        return;
    }
    auto* data = new QMimeData();
    data->setText(text);
    data->setData(QLatin1String(kPasswordManagerHint), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of `data`.
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    m_copied = text;
    if (secondsToLive > 0) {
        m_expiry.start(std::chrono::seconds(secondsToLive));
    } else {
        // Without a time to live, an earlier secret's timer must stop, or it would clear this
        // text.
        m_expiry.stop();
    }
}

void QtSensitiveClipboard::copyPlainText(const QString& text)
{
    if (m_clipboard) {
        m_clipboard->setText(text, QClipboard::Clipboard);
    }
}

void QtSensitiveClipboard::expire()
{
    if (m_clipboard && !m_copied.isNull() && m_clipboard->text(QClipboard::Clipboard) == m_copied) {
        m_clipboard->clear(QClipboard::Clipboard);
    }
    m_copied = QString();
}

} // namespace vornalis
