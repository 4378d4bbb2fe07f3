#pragma once
// Several people in one test: each has a data folder of its own and runs the whole application on
// it in turn (the window, the app state and the services are started again on that folder), all
// against the one fake personal server. Helpers to reach the contacts tab and drive its menus.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/perso_vault/perso_vault_state.h"
#include "business_logic/business_state/perso_vault/server_events.h"
#include "gui/contacts/contact_list_view.h"
#include "gui/kit/speed_dial.h"
#include "gui/kit/sync_button.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "gui/vaults/vault_tab_bar.h"

#include <QMenu>
#include <QPainter>

#include <map>

namespace vornalis::test {

// The contacts tab's steps, for a test whose language comes from its parameter.
class ContactsGuiSteps : public GuiTest {
protected:
    virtual QLocale locale() const = 0;

    // Stops the application running on the current folder and starts it on `person`'s folder.
    void runAs(const QString& person)
    {
        auto& dir = m_dirs[person];
        if (!dir) {
            dir = std::make_unique<QTemporaryDir>();
        }
        if (window) {
            root()->toasts()->clear();
            window.reset();
            QApplication::processEvents();
        }
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
        resetAppStateForTests();
        const QString path = dir->path();
        qputenv("VORNALIS_DATA_DIR", path.toUtf8());
        SimpleStorage::resetCacheForTests();
        LinuxNativeSide::Options options;
        options.keychainService = QStringLiteral("VornalisContactsTests-%1").arg(QCoreApplication::applicationPid());
        VornalisCorePlatform::setInstance(
            std::make_shared<VornalisCoreLinux>(std::make_shared<LinuxNativeSide>(options),
                                                [path](const QString&) { return std::optional<QString>(path); }));
        reporter = RecordingReporter::install();
        startApp(locale());
        waitForScreen<VaultListScreen>();
    }

    // Opens the vault of that name from the vault list and waits for its first synchronisation.
    VaultScreen* openVault(const QString& name)
    {
        click(button(navigator()->top(), name));
        auto* screen = waitForScreen<VaultScreen>();
        EXPECT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
        return screen;
    }
    // A new vault of that name, opened from the vault list.
    VaultScreen* newVault(const QString& name)
    {
        createPersonalVault(name)->lock();
        return openVault(name);
    }
    // The sync button of the vault screen, and the end of that synchronisation.
    void synchronise()
    {
        auto* screen = waitForScreen<VaultScreen>();
        click(screen->findChild<SyncButton*>());
        EXPECT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
    }
    ContactListView* contactsTab()
    {
        auto* screen = waitForScreen<VaultScreen>();
        click(screen->tabBar()->segment(VaultTab::contacts));
        EXPECT_EQ(screen->selectedTab(), VaultTab::contacts);
        return screen->findChild<ContactListView*>();
    }
    // Opens the add button's menu and chooses the entry.
    void chooseAddEntry(ContactListView* tab, const QString& label)
    {
        click(tab->addButton());
        for (QAbstractButton* entry : tab->addButton()->entryButtons()) {
            if (entry->text() == label) {
                click(entry);
                return;
            }
        }
        ADD_FAILURE() << "no entry " << label.toStdString();
    }
    // The menu of the contact of that name, opened with the keyboard.
    QMenu* openContactMenu(ContactListView* tab, const QString& name)
    {
        const int row = tab->list()->contacts()->rowOf(name);
        EXPECT_GE(row, 0) << "no contact " << name.toStdString();
        tab->list()->setFocus();
        tab->list()->setCurrentIndex(tab->list()->contacts()->index(row));
        key(Qt::Key_Return);
        QMenu* menu = nullptr;
        EXPECT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
        return menu;
    }
    // "Label" for an entry, "[Label]" for a heading, "-" for a divider, "!Label" for a red entry.
    static QStringList describe(QMenu* menu)
    {
        QStringList lines;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                lines.append(QStringLiteral("-"));
            } else if (!action->isEnabled()) {
                lines.append(QLatin1Char('[') + action->text() + QLatin1Char(']'));
            } else {
                lines.append((action->property("destructive").toBool() ? QStringLiteral("!") : QString())
                             + action->text());
            }
        }
        return lines;
    }
    void choose(QMenu* menu, const QString& label)
    {
        for (int i = 0; i < 15 && (!menu->activeAction() || menu->activeAction()->text() != label); ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == label) << label.toStdString();
        QTest::keyClick(menu, Qt::Key_Return);
        ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    InWindowDialog* dialog() { return waitForDialog<InWindowDialog>(); }

    // The vault as the server's copy of its log holds it, read as another of its devices would.
    std::shared_ptr<const PersoVaultStateUnlocked> foldedOnServer(const PersoVaultOrchestrator& vault)
    {
        const QString syncId = vault.content()->metadata.syncID.value_or(QString());
        QList<ServerEventResponse> events;
        const QMap<int, QString> stored = server.vaultEvents(syncId);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            events.append(ServerEventResponse{it.key(), it.value()});
        }
        const QByteArray key = QByteArray::fromBase64(vault.content()->metadata.syncKey.toLatin1());
        std::vector<VornalisEvent> log;
        for (const PulledEvent& pulled : await(decryptServerEvents(events, key))) {
            if (pulled.object) {
                log.push_back(VornalisEvent::fromJson(*pulled.object));
            }
        }
        PersoVaultFolder folder;
        return folder.fold(log, {});
    }

private:
    std::map<QString, std::unique_ptr<QTemporaryDir>> m_dirs;
};

class ContactsGuiTest : public ContactsGuiSteps, public ::testing::WithParamInterface<const char*> {
protected:
    QLocale locale() const override { return QLocale(QString::fromLatin1(GetParam())); }
};

} // namespace vornalis::test
