/*
 * Lays out the frame that dialogs share: a title, a content column and a row of buttons pushed to
 * the right. Subclasses fill it through setTitle(), content() and addAction(). Escape and
 * permitted outside clicks end in close(), which settles the result before closed() is emitted.
 */
#include "gui/shell/in_window_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

InWindowDialog::InWindowDialog(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("inWindowDialog"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(12);
    m_title = new QLabel(this);
    // Titles may carry a vault's name: shown as written.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setWordWrap(true);
    m_title->hide();
    layout->addWidget(m_title);
    m_content = new QVBoxLayout;
    m_content->setSpacing(8);
    layout->addLayout(m_content);
    m_actions = new QHBoxLayout;
    m_actions->addStretch(1);
    layout->addLayout(m_actions);
}

InWindowDialog::~InWindowDialog() { m_result.complete(std::nullopt); }

void InWindowDialog::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    setAccessibleName(title);
}

QPushButton* InWindowDialog::addAction(const QString& text, bool isDefault)
{
    // Shown as given: an "&" of a name is a letter, not the mark of a keyboard mnemonic.
    auto* button = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    // Takes the undoubled text: "R&D" is drawn from "R&&D" but must be read out as "R&D".
    button->setAccessibleName(text);
    button->setProperty("flat", true);
    // Outside a QDialog this is off by default, and Enter would not press a focused button.
    button->setAutoDefault(true);
    button->setDefault(isDefault);
    m_actions->addWidget(button);
    return button;
}

void InWindowDialog::close(std::optional<QVariant> result)
{
    // The first answer wins, and closed() is emitted at most once.
    if (m_result.isCompleted()) {
        return;
    }
    m_result.complete(std::move(result));
    Q_EMIT closed();
}

} // namespace vornalis
