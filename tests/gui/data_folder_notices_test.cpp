// What the user is told about the data folder: that another Vornalis already owns it.
#include "gui_fixture.h"

#include "gui/folder_in_use_window.h"

#include <QLabel>
#include <QPushButton>

namespace vornalis::test {
namespace {

class DataFolderNoticesTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    QLocale locale() const { return QLocale(QString::fromLatin1(GetParam())); }
    bool french() const { return locale().language() == QLocale::French; }
};

TEST_P(DataFolderNoticesTest, ALaunchOnAFolderInUseSaysSoAndCloses)
{
    setAppLocale(locale());
    auto* window = new FolderInUseWindow(QStringLiteral("/home/ann/.local/share/Vornalis"));
    QPointer<FolderInUseWindow> guarded(window);
    window->show();
    auto* text = window->findChild<QLabel*>(QStringLiteral("folderInUseMessage"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(),
              french() ? QStringLiteral("Vornalis utilise déjà ce dossier de données\u00a0:\n/home/ann/.local/share/Vornalis\n\n"
                                        "Utilisez la fenêtre de Vornalis déjà ouverte, ou quittez-la avant de relancer Vornalis.")
                       : QStringLiteral("Vornalis already uses this data folder:\n/home/ann/.local/share/Vornalis\n\n"
                                        "Use the Vornalis window that is already open, or quit it before starting Vornalis again."));
    // OK has the focus, and Return presses it.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(waitFor([] { return qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr; }, 5000));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), texts().ok());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guarded.isNull(); }, 5000)) << "OK closes the window";
}

INSTANTIATE_TEST_SUITE_P(Languages, DataFolderNoticesTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
