/*
 * Shows one downloaded PDF in a screen of three stacked pages, one for each state. The constructor
 * builds all three, then starts the first download through reload, as Retry does later. Each
 * attempt is a coroutine that checks the body, loads it from a buffer the screen owns and ends in
 * setState, which switches the page and moves the keyboard. An attempt that was overtaken, or
 * whose screen is gone, changes nothing.
 */
#include "gui/shell/pdf_view_screen.h"

#include "business_logic/platform_and_web_services/desktop/url_opening.h"
#include "business_logic/stories/maker_pages/maker_pages_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/icon_buttons.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/loading_overlay.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

PdfViewScreen::PdfViewScreen(QUrl url, const QString& title, QWidget* parent) : Screen(parent), m_url(std::move(url))
{
    const AppLocalizations& texts = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new AppBar(title, false, this);
    QToolButton* close = bar->addAction(Icon::close, texts.close());
    connect(close, &QToolButton::clicked, this, [this] { finish(); });
    layout->addWidget(bar);

    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    m_loading = new QWidget(m_pages);
    auto* loadingColumn = new QVBoxLayout(m_loading);
    auto* spinner = new Spinner(Theme::blue(), m_loading);
    spinner->setAccessibleName(texts.pdf_loading());
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_pages->addWidget(m_loading);

    m_failed = new QWidget(m_pages);
    auto* failedColumn = new QVBoxLayout(m_failed);
    failedColumn->addStretch(1);
    auto* errorIcon = new QLabel(iconText(Icon::error), m_failed);
    errorIcon->setFont(Theme::iconFont(48));
    Theme::setTextRole(errorIcon, TextRole::Danger);
    errorIcon->setAlignment(Qt::AlignCenter);
    failedColumn->addWidget(errorIcon);
    auto* message = new QLabel(texts.pdf_download_failed(), m_failed);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setContentsMargins(16, 16, 16, 16);
    failedColumn->addWidget(message);
    m_retry = new QPushButton(texts.pdf_retry(), m_failed);
    m_retry->setAccessibleName(texts.pdf_retry());
    connect(m_retry, &QPushButton::clicked, this, [this] { reload(); });
    failedColumn->addWidget(m_retry, 0, Qt::AlignCenter);
    failedColumn->addStretch(1);
    m_pages->addWidget(m_failed);

    m_shown = new QWidget(m_pages);
    auto* row = new QHBoxLayout(m_shown);
    row->setContentsMargins(8, 8, 8, 8);
    m_previous = new BigIconButton(
        Icon::chevronLeft, texts.pdf_previous_page(), [this] { goToPage(currentPage() - 1); }, m_shown);
    m_next = new BigIconButton(
        Icon::chevronRight, texts.pdf_next_page(), [this] { goToPage(currentPage() + 1); }, m_shown);
    m_document = new QPdfDocument(this);
    m_view = new QPdfView(m_shown);
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::SinglePage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitInView);
    m_view->setAccessibleName(title);
    m_view->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_previous, 0, Qt::AlignVCenter);
    row->addWidget(m_view, 1);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
    m_pages->addWidget(m_shown);
    // Page changes that do not go through goToPage reach the arrows here. With 3 pages, page 0
    // disables previous and page 2 disables next, since 2 + 1 < 3 is false.
    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] {
        m_previous->setEnabled(currentPage() > 0);
        m_next->setEnabled(currentPage() + 1 < pageCount());
    });
    // Creation order would put the view after both arrows; Tab follows the row from left to right
    // instead.
    setTabOrder(m_previous, m_view);
    setTabOrder(m_view, m_next);
    reload();
}

PdfViewScreen::~PdfViewScreen()
{
    // The document reads from the buffer until it is closed.
    m_document->close();
}

QWidget* PdfViewScreen::firstFocus()
{
    switch (m_state) {
    case State::failed:
        return m_retry;
    case State::shown:
        return m_view;
    case State::loading:
        break;
    }
    return nullptr;
}

int PdfViewScreen::currentPage() const { return m_view->pageNavigator()->currentPage(); }

int PdfViewScreen::pageCount() const { return m_document->pageCount(); }

bool PdfViewScreen::looksLikePdf(const QByteArray& body)
{
    // The limit itself is accepted: 33554432 bytes pass, one more fails. An empty body fails the
    // prefix test.
    return body.size() <= kMaxDocumentBytes && body.startsWith("%PDF-");
}

void PdfViewScreen::reload()
{
    ++m_attempt;
    setState(State::loading);
    // The returned task is dropped and the download goes on by itself. The loading state is set
    // before it, so that a result that comes at once is not covered by the spinner.
    download(m_attempt);
}

QCoro::Task<void> PdfViewScreen::download(int attempt)
{
    const QPointer<PdfViewScreen> self(this);
    const std::optional<QByteArray> fetched = co_await fetchMakerDocument(m_url);
    // The screen may be destroyed during the wait, so the guard is tested before any member is
    // read. If reload ran meanwhile, attempt 1 finds m_attempt at 2 and gives way.
    if (!self || attempt != self->m_attempt) {
        co_return;
    }
    // An error page or anything else than a PDF document is a failed download, not a blank page.
    if (!fetched || !looksLikePdf(*fetched)) {
        setState(State::failed);
        co_return;
    }
    // The document must let go of the old buffer before it is deleted. On the first load m_buffer
    // is null and delete does nothing.
    m_document->close();
    delete m_buffer;
    m_buffer = new QBuffer(this);
    m_buffer->setData(*fetched);
    m_buffer->open(QIODevice::ReadOnly);
    m_document->load(m_buffer);
    // A buffer is random access, so load has finished by now. A damaged or pageless document can
    // pass the prefix test and is caught here.
    if (m_document->status() != QPdfDocument::Status::Ready || m_document->pageCount() < 1) {
        setState(State::failed);
        co_return;
    }
    setState(State::shown);
    goToPage(0);
}

void PdfViewScreen::goToPage(int page)
{
    // Until a document is loaded pageCount is 0, so every page is refused.
    if (page < 0 || page >= pageCount()) {
        return;
    }
    m_view->pageNavigator()->jump(page, {}, m_view->pageNavigator()->currentZoom());
    // The navigator signals only a change of page, so going to page 0 when already there would
    // leave the arrows as they were.
    m_previous->setEnabled(page > 0);
    m_next->setEnabled(page + 1 < pageCount());
}

void PdfViewScreen::setState(State state)
{
    // Read before the switch, because hiding the old page takes the focus from its control.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_state = state;
    switch (state) {
    case State::loading:
        m_pages->setCurrentWidget(m_loading);
        break;
    case State::failed:
        m_pages->setCurrentWidget(m_failed);
        break;
    case State::shown:
        m_pages->setCurrentWidget(m_shown);
        break;
    }
    // The keyboard follows the page that replaced the one it was on.
    if (hadFocus || (navigator() && navigator()->top() == this)) {
        // While loading there is no target, and the focus stays where Qt put it.
        if (QWidget* target = firstFocus()) {
            target->setFocus(Qt::OtherFocusReason);
        }
    }
}

namespace {

void pushDocument(const QString& url, const QString& title)
{
    // The download starts as the screen is constructed, even if navigateTo has to wait for a first
    // screen before pushing it.
    navigateTo(std::make_unique<PdfViewScreen>(QUrl(url), title));
}

} // namespace

void openTOS() { pushDocument(getTermsOfServiceUrl(l10n().localeName()), l10n().pdf_terms_title()); }

void openPrivacyPolicy() { pushDocument(getPrivacyPolicyUrl(l10n().localeName()), l10n().pdf_privacy_title()); }

} // namespace vornalis
