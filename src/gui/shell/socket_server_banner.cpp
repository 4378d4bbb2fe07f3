#include "gui/shell/socket_server_banner.h"

#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/warning_bar.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace vornalis {

SocketServerBanner::SocketServerBanner(QWidget* parent) : QFrame(parent)
{
    QHBoxLayout* row = makeWarningBarRow(this, QStringLiteral("socketServerBanner"), Theme::orange());
    auto* text = new QLabel(l10n().socket_server_failed(), this);
    m_text = text;
    text->setWordWrap(true);
    text->setFont(Theme::textFont(14, QFont::Bold));
    row->addWidget(text, 1);
    setAccessibleName(text->text());
    hide();
}

void SocketServerBanner::watch(VornalisSocketServer& server)
{
    const auto sync = [this, &server] {
        // A server that stopped with its folder did not fail to set up: restarting the computer
        // would not help, starting Vornalis again on the folder there now does.
        m_text->setText(server.stoppedWithItsFolder() ? l10n().socket_server_stopped_folder_moved()
                                                      : l10n().socket_server_failed());
        setAccessibleName(m_text->text());
        setVisible(!server.value().usedPort.has_value());
    };
    subscribe(this, server, sync);
    sync();
}

} // namespace vornalis
