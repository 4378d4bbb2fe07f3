#pragma once
// File dialogs that answer a path set by the test and remember what they were asked.
#include "vornalis_core/platform_interface/desktop_services.h"

namespace vornalis::test {

class ScriptedFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString fileName, QStringList extensions) override
    {
        ++saves;
        seenTitle = title;
        seenFileName = fileName;
        seenExtensions = extensions;
        const std::optional<QString> out = answer;
        co_return out;
    }
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override
    {
        const std::optional<QString> out = answer;
        co_return out;
    }

    std::optional<QString> answer; // none: the user cancels
    int saves = 0;
    QString seenTitle;
    QString seenFileName;
    QStringList seenExtensions;
};

} // namespace vornalis::test
