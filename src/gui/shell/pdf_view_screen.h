#pragma once
// A legal document (terms of use, privacy policy) shown inside the application: downloaded from its
// address, then shown page by page with previous and next arrows. While it downloads a spinner
// turns; when it cannot be had, "The document could not be downloaded." with "Retry", which
// downloads it again. The page closes with its close button or the back action.
#include "gui/shell/navigator.h"

#include <QCoroTask>
#include <QUrl>

class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QStackedWidget;

namespace vornalis {

class BigIconButton;

class PdfViewScreen : public Screen {
    Q_OBJECT
public:
    PdfViewScreen(QUrl url, const QString& title, QWidget* parent = nullptr);
    ~PdfViewScreen() override;

    QString screenName() const override { return QStringLiteral("pdf_view"); }
    QWidget* firstFocus() override;

    enum class State { loading, failed, shown };
    State state() const { return m_state; }
    QPushButton* retryButton() const { return m_retry; }
    QPdfView* view() const { return m_view; }
    int currentPage() const;
    int pageCount() const;
    // Downloads the document again (what "Retry" does).
    void reload();

    // A downloaded body is shown only when it is a PDF document of at most this size.
    static constexpr qsizetype kMaxDocumentBytes = 32 * 1024 * 1024;
    static bool looksLikePdf(const QByteArray& body);

private:
    QCoro::Task<void> download(int attempt);
    void setState(State state);
    void goToPage(int page);

    QUrl m_url;
    State m_state = State::loading;
    // Each retry keys a new download; an older one that ends late is ignored.
    int m_attempt = 0;
    QStackedWidget* m_pages;
    QWidget* m_loading;
    QWidget* m_failed;
    QWidget* m_shown;
    QPushButton* m_retry;
    BigIconButton* m_previous;
    BigIconButton* m_next;
    QPdfView* m_view;
    QPdfDocument* m_document;
    QBuffer* m_buffer = nullptr;
};

// Push the viewer of the current language's terms of use, or privacy policy, over the screens.
void openTOS();
void openPrivacyPolicy();

} // namespace vornalis
