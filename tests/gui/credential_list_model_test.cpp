// The credential list's model takes each new list of rows as the runs of rows removed and
// inserted between those it keeps (a kept row keeps its place in the views: the keyboard's row, a
// persistent index), tells a folder and a credential that share an identifier apart, and resets
// only when a change is spread over many runs or the new list names one element twice.
#include "gui/credentials/credential_list_model.h"

#include "business_to_ui_model/credential_element_state.h"

#include <QAbstractItemModelTester>
#include <QHash>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

// Rows written as "f1 a1 c2 a3'": a folder (f), an account (a) or a secure code (c), its
// identifier, and a quote for a newer state of the same element. One text, one element.
class RowPool {
public:
    DisplayRows rows(const QString& text)
    {
        DisplayRows rows;
        for (const QString& token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            rows.append({.element = element(token)});
        }
        return rows;
    }
    // The token of a row, as rows() reads it.
    QString tokenOf(const CredentialElementWithDepthAndFoldState& row) const
    {
        return m_tokens.value(row.element.get());
    }

private:
    CredentialPtr element(const QString& token)
    {
        if (const auto known = m_elements.constFind(token); known != m_elements.constEnd()) {
            return *known;
        }
        const QString id = token.mid(1).remove(QLatin1Char('\''));
        std::shared_ptr<CredentialElementState> made;
        switch (token.front().toLatin1()) {
        case 'f':
            made = std::make_shared<FolderForDisplay>();
            break;
        case 'c':
            made = std::make_shared<SecureCodeState>();
            break;
        default:
            made = std::make_shared<InternetAccountState>();
            break;
        }
        made->id = id;
        made->name = token;
        made->parentID = kRootFolderId;
        m_elements.insert(token, made);
        m_tokens.insert(made.get(), token);
        return made;
    }

    QHash<QString, CredentialPtr> m_elements;
    QHash<const CredentialElementState*, QString> m_tokens;
};

// "a0 c0 a1 c1 ..." for `pairs` pairs, or only the accounts.
QString alternating(int pairs, bool withCodes)
{
    QStringList tokens;
    for (int i = 0; i < pairs; ++i) {
        tokens << QStringLiteral("a%1").arg(i);
        if (withCodes) {
            tokens << QStringLiteral("c%1").arg(i);
        }
    }
    return tokens.join(QLatin1Char(' '));
}

TEST(CredentialListModel, TellsTheRunsOfRowsRemovedAndInsertedAndKeepsTheOthers)
{
    const struct {
        const char* what;
        QString before;
        QString after;
        int removals; // signals: one per run of neighbours
        int insertions;
        int changes; // dataChanged signals
        bool reset;
    } cases[] = {
        {"the first rows", "", "f1 a2 a3", 0, 1, 0, false},
        {"the same rows", "f1 a2 a3", "f1 a2 a3", 0, 0, 0, false},
        {"a run of neighbours leaves", "f1 a2 a3 a4 a5", "f1 a5", 1, 0, 0, false},
        {"two runs leave, one comes", "a1 a2 a3 a4 a5", "a1 a3 c9 a5", 2, 1, 0, false},
        {"two rows swap places", "a2 a3", "a3 a2", 1, 1, 0, false},
        {"a folder and an account of one identifier", "f1 a1", "a1", 1, 0, 0, false},
        {"an account takes the place of a folder of its identifier", "f1 c2", "a1 c2", 1, 1, 0, false},
        {"a newer state of a kept element", "a2 a3 a4", "a2 a3' a4'", 0, 0, 1, false},
        {"an element twice", "a2", "a2 a2", 0, 0, 0, true},
        {"a change spread over many runs", alternating(40, true), alternating(40, false), 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowPool pool;
        CredentialListModel model;
        model.setRows(pool.rows(c.before));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QList<QPersistentModelIndex> before;
        QStringList beforeTokens;
        for (int row = 0; row < model.rowCount(); ++row) {
            before.append(model.index(row));
            beforeTokens.append(pool.tokenOf(*model.rowAt(row)));
        }
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        const DisplayRows next = pool.rows(c.after);
        model.setRows(next);
        EXPECT_EQ(model.rows(), next);
        EXPECT_EQ(reset.size(), c.reset ? 1 : 0);
        if (c.reset) {
            continue;
        }
        EXPECT_EQ(removed.size(), c.removals);
        EXPECT_EQ(inserted.size(), c.insertions);
        EXPECT_EQ(changed.size(), c.changes);
        // A row kept in place still names its element, in its newer state when it has one.
        for (int i = 0; i < before.size(); ++i) {
            if (before[i].isValid()) {
                const QString now = pool.tokenOf(*model.rowAt(before[i].row()));
                EXPECT_EQ(QString(now).remove(QLatin1Char('\'')), QString(beforeTokens[i]).remove(QLatin1Char('\'')))
                    << beforeTokens[i].toStdString();
            }
        }
    }
}

} // namespace
} // namespace vornalis::test
