// The legal-document viewer, in English and French: a document that cannot be had shows the
// failure text and "Retry", which downloads it again; a body that is not a PDF document (a
// server's error page) counts as a failed download; a good document shows its pages, which the
// arrows turn.
#include "gui_fixture.h"

#include "gui/shell/pdf_view_screen.h"
#include "gui/vaults/vault_list_screen.h"
#include "support/local_http_server.h"

#include <QBuffer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>

namespace vornalis::test {
namespace {

QByteArray twoPagePdf()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Page one"));
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Page two"));
    }
    return buffer.data();
}

class PdfViewTest : public GuiTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PdfViewTest, AnUnreachableDocumentOffersRetryWhichDownloadsItAgain)
{
    startApp(QLocale(QString::fromLatin1(GetParam())));
    waitForScreen<VaultListScreen>();
    // What the server does: drop the connection, answer an error page, then the document.
    int phase = 0;
    int requests = 0;
    const QByteArray pdf = twoPagePdf();
    LocalHttpServer documents([&](const HttpRequest&) {
        ++requests;
        if (phase == 0) {
            return HttpResponse::dropConnection();
        }
        if (phase == 1) {
            return HttpResponse::text(404, "<html><body>Not found</body></html>");
        }
        HttpResponse ok;
        ok.body = pdf;
        return ok.withHeader("Content-Type", "application/pdf");
    });
    auto* screen =
        new PdfViewScreen(QUrl(documents.baseUrl() + QStringLiteral("/terms.pdf")), texts().pdf_terms_title());
    navigator()->navigateTo(std::unique_ptr<Screen>(screen));
    ASSERT_TRUE(waitFor([&] { return screen->state() == PdfViewScreen::State::failed; }));
    EXPECT_TRUE(showsText(screen, texts().pdf_download_failed()));
    EXPECT_TRUE(screen->retryButton()->isVisible());
    EXPECT_EQ(screen->retryButton()->text(), texts().pdf_retry());
    EXPECT_EQ(focused(), screen->retryButton());
    shot(QStringLiteral("68_pdf_view_failed"));

    // Retry by keyboard: this time the server answers an error page, which is no document either.
    phase = 1;
    const int dropped = requests;
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return requests > dropped && screen->state() == PdfViewScreen::State::failed; }));
    phase = 2;
    click(screen->retryButton());
    ASSERT_TRUE(waitFor([&] { return screen->state() == PdfViewScreen::State::shown; }));
    EXPECT_EQ(screen->pageCount(), 2);
    EXPECT_EQ(screen->currentPage(), 0);
    click(button(screen, texts().pdf_next_page()));
    EXPECT_EQ(screen->currentPage(), 1);
    EXPECT_FALSE(button(screen, texts().pdf_next_page())->isEnabled());
    shot(QStringLiteral("68_pdf_view_shown"));
    click(button(screen, texts().pdf_previous_page()));
    EXPECT_EQ(screen->currentPage(), 0);

    click(button(screen, texts().close()));
    EXPECT_TRUE(waitFor([&] { return qobject_cast<VaultListScreen*>(navigator()->top()) != nullptr; }));
}

TEST(PdfViewBodyTest, OnlyAPdfBodyIsShown)
{
    struct Case {
        QByteArray body;
        bool shown;
    };
    const Case cases[] = {
        {"%PDF-1.4\n...", true},
        {"<!DOCTYPE html><html>", false},
        {"", false},
        {" %PDF-1.4", false},
        {QByteArray(PdfViewScreen::kMaxDocumentBytes + 1, 'x').replace(0, 5, "%PDF-"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PdfViewScreen::looksLikePdf(c.body), c.shown) << c.body.left(20).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PdfViewTest, ::testing::Values("en", "fr"));

} // namespace
} // namespace vornalis::test
