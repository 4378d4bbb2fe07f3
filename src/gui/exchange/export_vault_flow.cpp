/*
 * Runs the export of the open vault by supplying storyExportVault with its dialogs, its ownership
 * check and its toasts. The story drives the flow and calls back for each step, so the callbacks
 * hold no state of their own and look up the texts and the vault when they run. Dialogs answer
 * through close(): a value is a choice, std::nullopt is none. The format therefore travels from a
 * button's click through a QVariant to showExportFormatDialog, which turns it back into the enum
 * for the story.
 */
#include "gui/exchange/export_vault_flow.h"
#include "gui/exchange/exchange.h"

#include "business_logic/business_state/app_state/biometry_state.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/stories/csv/exchange_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/l10n/l10n.h"
#include "gui/l10n/system_reasons.h"
#include "gui/shell/password_dialog.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// The organisation's refusal, with one "OK".
class ExportNotAllowedDialog : public InWindowDialog {
public:
    ExportNotAllowedDialog()
    {
        const AppLocalizations& texts = l10n();
        setTitle(texts.export_not_allowed_title());
        setClosesOnOutsideClick(true);
        auto* text = new QLabel(texts.export_not_allowed_text(), this);
        text->setWordWrap(true);
        content()->addWidget(text);
        m_ok = addAction(texts.ok(), true);
        // There is nothing to choose, so the dialog closes without a value, and
        // showExportNotAllowed drops the answer.
        connect(m_ok, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    }
    QString dialogName() const override { return QStringLiteral("export_not_allowed_dialog"); }
    QWidget* firstFocus() override { return m_ok; }

private:
    // Has no initial value: the constructor sets it, and firstFocus() relies on that.
    QPushButton* m_ok;
};

QCoro::Task<void> showExportNotAllowed()
{
    auto shown = showInWindow(new ExportNotAllowedDialog);
    co_await std::move(shown);
}

// Why no export was made: the file that could not be written and the system's reason, when that is
// what failed; the bare refusal otherwise.
QString exportFailureSentence(const std::exception_ptr& failure)
{
    const AppLocalizations& texts = l10n();
    // The detailed sentence names both a file and a reason, so it needs both: with an empty file
    // name or an error number of 0, the failure falls through to the general sentence below.
    if (const auto* notWritten = exceptionAs<FileAccessError>(failure);
        notWritten && !notWritten->file().isEmpty() && notWritten->errorNumber() != 0) {
        return texts.export_not_written(QDir::toNativeSeparators(notWritten->file()),
                                        systemReasonWords(notWritten->errorNumber()));
    }
    return texts.export_failed();
}

} // namespace

ExportFormatDialog::ExportFormatDialog(QWidget* parent) : InWindowDialog(parent)
{
    const AppLocalizations& texts = l10n();
    setQuestion(Question::exportFormat);
    setTitle(texts.export_choose_format());
    setClosesOnOutsideClick(true);
    struct Choice {
        ExportFormat format;
        QString label;
    };
    const QList<Choice> choices{{ExportFormat::xlsx, QStringLiteral("XLSX")},
                                {ExportFormat::csv, QStringLiteral("CSV ") + texts.export_excel_note()},
                                {ExportFormat::json, QStringLiteral("JSON")},
                                {ExportFormat::pdf, QStringLiteral("PDF")}};
    // The file holds every secret unencrypted: the owner proves it is them before it is written.
    if (const std::optional<CurrentVault> vault = currentVault().value(); vault && hasPassword(*vault)) {
        auto* note = new QLabel(iconText(Icon::lock) + QStringLiteral("  ") + texts.export_needs_password(), this);
        note->setWordWrap(true);
        note->setObjectName(QStringLiteral("exportPasswordNote"));
        content()->addWidget(note);
    }
    content()->addWidget(makeDivider(this));
    for (const Choice& choice : choices) {
        auto* button = new QPushButton(choice.label, this);
        button->setFlat(true);
        button->setAccessibleName(choice.label);
        // Copied because `choice` refers to an element of the local list, which is gone once the
        // constructor returns, while the click comes later.
        const ExportFormat format = choice.format;
        // The format crosses the dialog as a plain int in a QVariant; showExportFormatDialog reads
        // it with toInt(), so both ends must change together.
        connect(button, &QPushButton::clicked, this, [this, format] { close(QVariant::fromValue(int(format))); });
        content()->addWidget(button);
        content()->addWidget(makeDivider(this));
        // Only the first pass finds m_first null, so the focus starts on the first format of the
        // list, XLSX.
        if (m_first == nullptr) {
            m_first = button;
        }
    }
    auto* cancel = addAction(texts.dialog_cancel());
    connect(cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
}

QCoro::Task<std::optional<ExportFormat>> showExportFormatDialog()
{
    std::optional<ExportFormat> format;
    auto shown = showInWindow(new ExportFormatDialog);
    const std::optional<QVariant> answer = co_await std::move(shown);
    // A dialog closed without a choice leaves `format` empty, which is kept distinct from every
    // real format, even one whose number is 0.
    if (answer) {
        format = ExportFormat(answer->toInt());
    }
    co_return format;
}

QCoro::Task<void> onExportDataPressed()
{
    const AppLocalizations& texts = l10n();
    // The refusal's callback starts showExportNotAllowed() without awaiting it: a QCoro task
    // begins at once and goes on by itself, so the story gets control back while that dialog is
    // still open. The format dialog and the ownership check are handed over as tasks instead,
    // because the story needs their answers.
    auto exporting = storyExportVault(
        texts.export_save_title(), [] { VornalisNotifications::info(l10n().import_no_file()); },
        [](std::exception_ptr failure) { VornalisNotifications::error(exportFailureSentence(failure)); },
        [] { showExportNotAllowed(); }, showExportFormatDialog,
        []() -> QCoro::Task<bool> {
            // A vault without a master password of its own opens without one: nothing to prove.
            const std::optional<CurrentVault> vault = currentVault().value();
            // The vault is read when the story asks for the proof, not when the export began, so
            // the answer fits the vault open at that moment.
            if (!vault || !hasPassword(*vault)) {
                co_return true;
            }
            auto proving = authenticateVaultOwner();
            co_return co_await std::move(proving);
        },
        [](QString path) { VornalisNotifications::success(l10n().export_written(QDir::toNativeSeparators(path))); });
    co_await std::move(exporting);
}

} // namespace vornalis
