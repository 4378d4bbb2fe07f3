#pragma once
// Stories over a real personal vault state (the lookups, trees and selection the stories read)
// with recorded element operations, the real overlay and synchronisation indicator, and a
// recorded URL opener.
#include "business_logic/business_state/app_state/app_state_values.h"
#include "fake_vault_operations.h"
#include "views_state_fixture.h"
#include "vornalis_core/platform_interface/desktop_services.h"
#include "vornalis_core/platform_interface/platform_error.h"

#include <QCoroTask>

namespace vornalis::test {

class RecordingUrlOpener : public UrlLauncher {
public:
    QList<QUrl> opened;
    bool fail = false;
    bool openUrl(const QUrl& url) override
    {
        if (fail) {
            return false;
        }
        opened.append(url);
        return true;
    }
};

// What the screen saw of one story run.
struct StoryOutcome {
    int errors = 0;
    int successes = 0;
    QStringList notices;

    std::function<void()> onError()
    {
        return [this] { ++errors; };
    }
    std::function<void()> onSuccess()
    {
        return [this] { ++successes; };
    }
    std::function<void()> notice(const QString& name)
    {
        return [this, name] { notices.append(name); };
    }
};

inline std::function<QCoro::Task<bool>()> answer(bool value)
{
    return [value]() -> QCoro::Task<bool> { co_return value; };
}

class StoryTest : public ViewsStateTest {
protected:
    void SetUp() override
    {
        ViewsStateTest::SetUp();
        finder = std::make_shared<FakeOperationsFinder>();
        installVaultElementOperationsFinder(finder);
        opener = std::make_shared<RecordingUrlOpener>();
        UrlLauncher::install(opener);
        ops = finder->operations;
    }

    void TearDown() override
    {
        UrlLauncher::install(nullptr);
        ViewsStateTest::TearDown();
    }

    bool overlayShown() const { return loadingState().value().shown; }
    SyncState indicator() const { return synchronizationState().value(); }

    std::shared_ptr<FakeOperationsFinder> finder;
    std::shared_ptr<FakeVaultOperations> ops;
    std::shared_ptr<RecordingUrlOpener> opener;
};

} // namespace vornalis::test
