#pragma once
// The cards of one credential as a user reaches them: the vault screen's list takes the keyboard,
// the credential's row is chosen and Return unfolds it in place.
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/vaults/vault_screen.h"
#include "vault_screen_parts.h"

#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

namespace vornalis::test {

// The unfolded cards of `id` as a `Cards` (InternetAccountTileContent, SecureCodeTileContent or
// ConnectorAccountTile), or none when the row or its cards do not show.
template <typename Cards>
Cards* unfoldInList(VaultScreen* screen, const QString& id)
{
    CredentialsView* credentials = credentialsOf(screen);
    if (!QTest::qWaitFor([&] { return credentials->model()->rowOf(id) >= 0; }, 10000)) {
        ADD_FAILURE() << "no row " << id.toStdString();
        return nullptr;
    }
    if (auto* shown = qobject_cast<Cards*>(credentials->expandedContent())) {
        return shown;
    }
    QListView* list = credentials->list();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(credentials->model()->index(credentials->model()->rowOf(id)));
    QTest::keyClick(list, Qt::Key_Return);
    Cards* cards = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] { return (cards = qobject_cast<Cards*>(credentials->expandedContent())) != nullptr; }, 10000);
    EXPECT_TRUE(shown) << "the cards of " << id.toStdString() << " do not show";
    return cards;
}

} // namespace vornalis::test
