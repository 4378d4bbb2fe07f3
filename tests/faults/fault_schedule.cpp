#include "faults/fault_schedule.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/stories/session/session_stories.h"
#include "faults/known_faults.h"
#include "support/coro_test.h"

#include <QHash>
#include <QSet>

#include <cerrno>
#include <functional>
#include <iostream>
#include <random>
#include <utility>
#include <vector>

namespace vornalis::test::faults {

QString Step::toString() const
{
    const QString cut = killAfter > 0 ? QStringLiteral(" (killed after %1 more requests)").arg(killAfter) : QString();
    const QString where = folder.isEmpty() ? QStringLiteral("top") : folder;
    switch (kind) {
    case Kind::create:
        return QStringLiteral("create %1 \"%2\" pw %3 in %4%5").arg(tag, name, password, where, cut);
    case Kind::import: {
        QStringList tags;
        for (const Account& row : rows) {
            tags.append(row.tag);
        }
        return QStringLiteral("import %1%2").arg(tags.join(QStringLiteral(", ")), cut);
    }
    case Kind::edit:
        return QStringLiteral("edit %1 to \"%2\" pw %3%4").arg(tag, name, password, cut);
    case Kind::move:
        return QStringLiteral("move %1 to %2%3").arg(tag, where, cut);
    case Kind::remove:
        return QStringLiteral("delete %1%2").arg(tag, cut);
    case Kind::share:
        return QStringLiteral("share %1%2").arg(tag, cut);
    case Kind::unshare:
        return QStringLiteral("un-share %1%2").arg(tag, cut);
    case Kind::lock:
        return lose ? QStringLiteral("lock") : QStringLiteral("lock (keeping changes at risk)");
    case Kind::quit:
        return lose ? QStringLiteral("quit") : QStringLiteral("quit (keeping changes at risk)");
    case Kind::unlock:
        return QStringLiteral("unlock");
    case Kind::kill:
        return QStringLiteral("kill, then start again");
    case Kind::serversAway:
        return QStringLiteral("servers away");
    case Kind::serversBack:
        return QStringLiteral("servers back");
    case Kind::loseAnswer:
        return QStringLiteral("the next answer on %1 is lost").arg(route);
    case Kind::refuse:
        return QStringLiteral("the next request on %1 is answered %2 %3")
            .arg(route)
            .arg(status)
            .arg(QString::fromUtf8(body));
    case Kind::disk: {
        if (error == 0) {
            return QStringLiteral("the disk takes writes again");
        }
        const QString which = files == Files::vaultFile ? QStringLiteral("the vault file")
            : files == Files::unsentChanges             ? QStringLiteral("the unsent changes' file")
            : files == Files::offlineCopy               ? QStringLiteral("the offline copy")
                                                        : QStringLiteral("every file of the vault");
        return QStringLiteral("the disk refuses %1 (%2)")
            .arg(which, error == ENOSPC ? QStringLiteral("full") : QStringLiteral("read-only"));
    }
    case Kind::passwordElsewhere:
        return QStringLiteral("another device changes the master password to \"%1\"").arg(password);
    case Kind::deactivate:
        return QStringLiteral("the administrator deactivates this device");
    case Kind::authorise:
        return QStringLiteral("the administrator authorises this device again");
    case Kind::withdrawRights:
        return QStringLiteral("a colleague withdraws the user's manager right of every shared vault");
    }
    return {};
}

QString SequenceReport::toString(bool withTranscript) const
{
    QStringList lines;
    lines.append(QStringLiteral("seed %1, %2 vault, %3 steps: %4")
                     .arg(seed)
                     .arg(faults::toString(kind))
                     .arg(steps)
                     .arg(passed() ? QStringLiteral("passed") : QStringLiteral("FAILED")));
    for (const Violation& violation : violations) {
        lines.append(QStringLiteral("  violation (%1): %2").arg(faults::toString(violation.kind), violation.text));
    }
    for (const QString& fault : known) {
        lines.append(QStringLiteral("  known fault: ") + fault);
    }
    if (withTranscript || !passed()) {
        for (const QString& line : transcript) {
            lines.append(QStringLiteral("    ") + line);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

VaultKind kindOfSeed(std::uint64_t seed)
{
    switch (seed % 3) {
    case 0:
        return VaultKind::personal;
    case 1:
        return VaultKind::organisationOffline;
    default:
        return VaultKind::organisationOnline;
    }
}

namespace {

// What widens the accounts a deactivation may take back to the server's version: not a fault, the
// organisation's rule, which holds only when the user is told of the drop.
const QString kDroppedByDeactivation = QStringLiteral("dropped by a deactivation");
// What widens an account changed on a screen opened from an offline copy older than the server: the
// change lands on the server's version, as it should.
const QString kChangedOnAnOlderCopy = QStringLiteral("changed on an older copy");

// For each account a change concerns, the version the screen showed and the one the change makes.
struct Effect {
    QString tag;
    Expected before;
    Expected after;
    Expected shown = std::nullopt; // what the screen showed, when it lagged behind `before`
};

class Schedule {
public:
    Schedule(std::uint64_t seed, VaultKind kind, bool echo) : m_random(seed), m_world(kind), m_echo(echo)
    {
        m_report.seed = seed;
        m_report.kind = kind;
    }

    // Draws `count` steps, each from what the screen shows when it comes, or runs the steps given.
    SequenceReport run(int count, const QList<Step>* given)
    {
        QString why;
        if (!m_world.setUp(why)) {
            m_report.violations.append({Violation::Kind::stuck, QString(), QStringLiteral("set-up: ") + why});
            return m_report;
        }
        note(QStringLiteral("%1 vault made and open").arg(toString(m_world.kind())));
        const int total = given ? int(given->size()) : count;
        for (int i = 0; i < total; ++i) {
            m_report.steps = i + 1;
            const Step step = given ? given->at(i) : drawStep();
            m_report.schedule.append(step);
            perform(step);
            if (m_echo && m_world.unlocked()) {
                QStringList screen;
                for (const Account& account : m_world.onDevice()) {
                    screen.append(account.toString());
                }
                note(QStringLiteral("   screen: ") + screen.join(QStringLiteral("; ")));
            }
            checkFiles();
            if (!checkScreen()) {
                // A known fault made the screen show what it never should: what follows would only
                // repeat it.
                return m_report;
            }
        }
        finish(total);
        return m_report;
    }

private:
    int draw(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    template <typename T>
    const T& pick(const QList<T>& list)
    {
        return list.at(draw(int(list.size())));
    }

    void note(const QString& line)
    {
        const QString numbered = QStringLiteral("%1. %2").arg(m_report.steps).arg(line);
        m_report.transcript.append(numbered);
        if (m_echo) {
            std::cout << numbered.toStdString() << std::endl;
        }
        for (const QString& reported : m_world.takeReports()) {
            m_report.transcript.append(QStringLiteral("   reported: ") + reported);
        }
    }
    void noteKnown(const QString& fault, const QString& what)
    {
        if (!m_report.known.contains(fault)) {
            m_report.known.append(fault);
        }
        note(QStringLiteral("known fault %1: %2").arg(fault, what));
    }

    // --- Drawing a step ---------------------------------------------------------------------------

    QString newTag() { return QStringLiteral("t%1").arg(++m_tags); }
    QString newName() { return QStringLiteral("n%1").arg(++m_names); }
    QString newPassword() { return QStringLiteral("p%1").arg(++m_passwords); }
    QString drawFolder(const QString& other = QStringLiteral("-"))
    {
        QStringList folders = QStringList{QString()} + kFolders;
        folders.removeAll(other);
        return pick(folders);
    }
    // A change is now and then cut by a kill once the servers have received a few more requests.
    int drawKill() { return chance(0.08) ? 1 + draw(4) : 0; }

    Step drawStep()
    {
        struct Choice {
            double weight;
            std::function<Step()> make;
        };
        std::vector<Choice> choices;
        const bool org = m_world.organisation();
        const Picture shown = m_world.unlocked() ? m_world.onDevice() : Picture();
        QList<Account> plain;
        QList<Account> shared;
        for (const Account& account : shown) {
            (account.shared ? shared : plain).append(account);
        }
        const auto on = [](Step::Kind kind, const Account& account) {
            Step step;
            step.kind = kind;
            step.tag = account.tag;
            return step;
        };
        if (m_world.unlocked()) {
            choices.push_back({3, [&] {
                                   Step step{Step::Kind::create};
                                   step.tag = newTag();
                                   step.name = newName();
                                   step.password = newPassword();
                                   step.folder = drawFolder();
                                   step.killAfter = drawKill();
                                   return step;
                               }});
            choices.push_back({0.6, [&] {
                                   Step step{Step::Kind::import};
                                   for (int i = 0, count = 1 + draw(3); i < count; ++i) {
                                       Account row;
                                       row.tag = newTag();
                                       row.name = newName();
                                       row.password = newPassword();
                                       step.rows.append(row);
                                   }
                                   step.killAfter = drawKill();
                                   return step;
                               }});
            if (!shown.isEmpty()) {
                choices.push_back({3, [&] {
                                       Step step = on(Step::Kind::edit, pick(shown));
                                       step.name = newName();
                                       step.password = newPassword();
                                       step.killAfter = drawKill();
                                       return step;
                                   }});
                choices.push_back({1.5, [&] {
                                       const Account& account = pick(shown);
                                       Step step = on(Step::Kind::move, account);
                                       step.folder = drawFolder(account.folder);
                                       step.killAfter = drawKill();
                                       return step;
                                   }});
                choices.push_back({1, [&] {
                                       Step step = on(Step::Kind::remove, pick(shown));
                                       step.killAfter = drawKill();
                                       return step;
                                   }});
            }
            if (org && !plain.isEmpty()) {
                choices.push_back({1, [&] {
                                       Step step = on(Step::Kind::share, pick(plain));
                                       step.killAfter = drawKill();
                                       return step;
                                   }});
            }
            if (!shared.isEmpty()) {
                choices.push_back({1, [&] {
                                       Step step = on(Step::Kind::unshare, pick(shared));
                                       step.killAfter = drawKill();
                                       return step;
                                   }});
            }
            choices.push_back({1, [&] {
                                   Step step{Step::Kind::lock};
                                   step.lose = chance(0.8);
                                   return step;
                               }});
            choices.push_back({0.3, [&] {
                                   Step step{Step::Kind::quit};
                                   step.lose = chance(0.8);
                                   return step;
                               }});
        } else {
            choices.push_back({5, [] { return Step{Step::Kind::unlock}; }});
        }
        choices.push_back({0.6, [] { return Step{Step::Kind::kill}; }});
        choices.push_back(
            {1.5, [&] { return Step{m_world.serversAway() ? Step::Kind::serversBack : Step::Kind::serversAway}; }});
        choices.push_back({1.5, [&] {
                               Step step{Step::Kind::loseAnswer};
                               step.route = pick(routes());
                               return step;
                           }});
        choices.push_back({1, [&] { return drawRefusal(); }});
        choices.push_back({0.7, [&] { return drawDisk(); }});
        if (org) {
            choices.push_back({0.25, [&] {
                                   Step step{Step::Kind::passwordElsewhere};
                                   step.password = QStringLiteral("Master password %1!").arg(++m_passwordChanges + 1);
                                   return step;
                               }});
            choices.push_back(
                {0.4,
                 [&] { return Step{m_world.deviceDeactivated() ? Step::Kind::authorise : Step::Kind::deactivate}; }});
            if (!m_world.org().sharedVaultIdsOf(m_world.email()).isEmpty()) {
                choices.push_back({0.3, [] { return Step{Step::Kind::withdrawRights}; }});
            }
        }
        double total = 0;
        for (const Choice& choice : choices) {
            total += choice.weight;
        }
        double at = std::uniform_real_distribution<double>(0, total)(m_random);
        for (const Choice& choice : choices) {
            if (at < choice.weight) {
                return choice.make();
            }
            at -= choice.weight;
        }
        return choices.back().make();
    }

    QStringList routes() const
    {
        if (m_world.organisation()) {
            return {QStringLiteral("update-vault-data"),   QStringLiteral("update-vault-data"),
                    QStringLiteral("get-vault-data"),      QStringLiteral("update-shared-vault-data"),
                    QStringLiteral("create-shared-vault"), QStringLiteral("delete-shared-vault")};
        }
        return {QStringLiteral("update-perso-vault-events"), QStringLiteral("update-perso-vault-events"),
                QStringLiteral("get-perso-vault-events"), QStringLiteral("update-device-sync-status")};
    }

    Step drawRefusal()
    {
        struct Refusal {
            const char* route;
            int status;
            const char* body;
        };
        static const QList<Refusal> organisation{{"update-vault-data", 500, "{}"},
                                                 {"update-vault-data", 409, R"({"error":"outdated"})"},
                                                 {"get-vault-data", 503, "{}"},
                                                 {"update-shared-vault-data", 500, "{}"},
                                                 {"update-shared-vault-data", 409, R"({"error":"outdated"})"},
                                                 {"create-shared-vault", 500, "{}"},
                                                 {"delete-shared-vault", 500, "{}"},
                                                 {"update-vault-data", 401, "{}"}};
        static const QList<Refusal> personal{{"update-perso-vault-events", 500, "{}"},
                                             {"get-perso-vault-events", 503, "{}"},
                                             {"update-perso-vault-events", 403, R"({"error":"deprecated_app"})"},
                                             {"update-device-sync-status", 500, "{}"}};
        const Refusal& refusal = pick(m_world.organisation() ? organisation : personal);
        Step step{Step::Kind::refuse};
        step.route = QString::fromLatin1(refusal.route);
        step.status = refusal.status;
        step.body = refusal.body;
        return step;
    }

    Step drawDisk()
    {
        Step step{Step::Kind::disk};
        if (m_world.diskRefusal() != 0) {
            return step;
        }
        step.error = chance(0.5) ? ENOSPC : EROFS;
        if (m_world.organisation()) {
            const Step::Files files[] = {Step::Files::unsentChanges, Step::Files::offlineCopy, Step::Files::everyFile};
            step.files = files[draw(3)];
        }
        return step;
    }

    // --- Performing a step ------------------------------------------------------------------------

    void perform(const Step& step)
    {
        const auto shownAs = [&](const QString& tag) -> std::optional<Account> {
            for (const Account& account : m_world.unlocked() ? m_world.onDevice() : Picture()) {
                if (account.tag == tag) {
                    return account;
                }
            }
            return std::nullopt;
        };
        switch (step.kind) {
        case Step::Kind::create: {
            const Version made{step.name, step.password, step.folder, false};
            change(step, m_world.create(step.tag, step.name, step.password, step.folder), {{step.tag, {}, made}});
            return;
        }
        case Step::Kind::import: {
            QList<Effect> effects;
            for (const Account& row : step.rows) {
                // Filled in place: moving a braced temporary in makes the compiler see its empty
                // `shown` as read before it is set.
                Effect& effect = effects.emplaceBack();
                effect.tag = row.tag;
                effect.after = versionOf(row);
            }
            change(step, m_world.import(step.rows), effects);
            return;
        }
        case Step::Kind::edit:
        case Step::Kind::move:
        case Step::Kind::remove:
        case Step::Kind::share:
        case Step::Kind::unshare:
            break;
        case Step::Kind::lock:
        case Step::Kind::quit: {
            // The question about changes a lock or a quit would lose is answered as drawn.
            bool asked = false;
            const bool lock = step.kind == Step::Kind::lock;
            const bool ended = lock ? m_world.lock(step.lose, asked) : m_world.quit(step.lose, asked);
            const QString outcome = lock ? (ended ? QStringLiteral("locked") : QStringLiteral("still open"))
                                         : (ended ? QStringLiteral("started again") : QStringLiteral("still running"));
            note(QStringLiteral("%1: %2%3")
                     .arg(step.toString(), outcome, asked ? QStringLiteral(" (asked first)") : QString()));
            if (!ended && !m_world.saidAtLock().isEmpty()) {
                note(QStringLiteral("   said: ") + m_world.saidAtLock());
                unsharesTakenBackAsSaid();
            }
            if (ended) {
                memoryLost();
            }
            return;
        }
        case Step::Kind::unlock: {
            const bool opened = m_world.unlock();
            if (refusedUnshareNoted()) {
                unsharesTakenBackAsSaid();
            }
            const QString notes = m_world.unlockNotes().isEmpty()
                ? QString()
                : QStringLiteral(" (%1)").arg(m_world.unlockNotes().join(QStringLiteral("; ")));
            note((opened ? QStringLiteral("unlock: open") : QStringLiteral("unlock: stays locked")) + notes);
            return;
        }
        case Step::Kind::kill:
            m_vaultMayBeOutdated = true;
            m_world.kill();
            m_killed = true;
            memoryLost();
            note(step.toString());
            return;
        case Step::Kind::serversAway:
        case Step::Kind::serversBack:
            m_world.setServersAway(step.kind == Step::Kind::serversAway);
            note(step.toString());
            return;
        case Step::Kind::loseAnswer:
            m_vaultMayBeOutdated = m_vaultMayBeOutdated || step.route == QLatin1String("update-vault-data");
            m_world.loseNextAnswer(step.route);
            (step.route.contains(QStringLiteral("shared")) ? m_lostSharedAnswer : m_lostAnswer) = true;
            note(step.toString());
            return;
        case Step::Kind::refuse:
            m_vaultMayBeOutdated = m_vaultMayBeOutdated || step.status == 409;
            m_world.refuseNext(step.route, step.status, step.body);
            m_sharedVaultDeletionRefused =
                m_sharedVaultDeletionRefused || step.route == QLatin1String("delete-shared-vault");
            note(step.toString());
            return;
        case Step::Kind::disk:
            refuseDisk(step);
            note(step.toString());
            return;
        case Step::Kind::passwordElsewhere: {
            if (known::keptChangesLostAfterPasswordChangedElsewhere) {
                acceptServerVersions(QStringLiteral("keptChangesLostAfterPasswordChangedElsewhere"));
            }
            const bool changed = m_world.changeMasterPasswordElsewhere(step.password);
            m_passwordChanged = m_passwordChanged || changed;
            note(step.toString() + (changed ? QString() : QStringLiteral(": could not")));
            return;
        }
        case Step::Kind::deactivate:
        case Step::Kind::authorise: {
            const bool deactivate = step.kind == Step::Kind::deactivate;
            if (deactivate) {
                // A deactivated device keeps nothing of the vault: what it kept may go, said.
                acceptServerVersions(kDroppedByDeactivation);
            }
            m_world.setDeviceDeactivated(deactivate);
            note(step.toString());
            return;
        }
        case Step::Kind::withdrawRights:
            m_world.setManagerRights(false);
            m_rightsWithdrawn = true;
            note(step.toString());
            return;
        }
        // A change of an account the screen shows: from the version it shows.
        const std::optional<Account> account = shownAs(step.tag);
        if (!account) {
            note(step.toString() + QStringLiteral(": skipped, not shown"));
            return;
        }
        Version before = versionOf(*account);
        // A shared credential's screen may still show it as it was before an edit said saved (a
        // known fault): the change is made to the version the user was told of.
        const bool lagging = isLagging(step.tag, before) && m_toldVersion.contains(step.tag);
        if (lagging) {
            before.name = m_toldVersion.value(step.tag).name;
            before.password = m_toldVersion.value(step.tag).password;
        }
        // Opened from an offline copy, the screen may show an older version than the server holds
        // (the disk refused to update the copy, or an upload whose answer was lost took a change
        // that memory then lost): the change lands on the version the server holds, as it should.
        QList<Expected> heldElsewhere;
        if (proCacheMode().value()) {
            heldElsewhere = m_expected.acceptedOf(step.tag);
        }
        // A lagging screen's version may be the one that stands (a known fault dropped the edit).
        if (lagging) {
            heldElsewhere.append(versionOf(*account));
        }
        const auto alsoOnEachHeld = [&](const std::function<void(Version&)>& modify) {
            if (!heldElsewhere.isEmpty()) {
                m_widenedBy[step.tag].insert(kChangedOnAnOlderCopy);
            }
            for (const Expected& held : heldElsewhere) {
                if (held) {
                    Version changed = *held;
                    modify(changed);
                    m_expected.alsoAccept(step.tag, changed);
                } else {
                    // Deleted on the server (a deletion said saved): the change lands on nothing.
                    m_expected.alsoAccept(step.tag, std::nullopt);
                }
            }
        };
        Version after = before;
        switch (step.kind) {
        case Step::Kind::edit:
            after.name = step.name;
            after.password = step.password;
            change(step, m_world.edit(*account, step.name, step.password),
                   {{step.tag, before, after, versionOf(*account)}});
            alsoOnEachHeld([&](Version& v) {
                v.name = step.name;
                v.password = step.password;
            });
            return;
        case Step::Kind::move: {
            after.folder = step.folder;
            // A shared credential's place is the vault's, its fields its shared vault's: a move
            // that reaches the server does not take an edit kept only in memory with it.
            const QList<Expected> mayStillRevert = before.shared ? m_told.afterLossOf(step.tag) : QList<Expected>();
            change(step, m_world.move(*account, step.folder), {{step.tag, before, after, versionOf(*account)}}, [&] {
                for (Expected earlier : mayStillRevert) {
                    if (earlier) {
                        earlier->folder = step.folder;
                        m_told.alsoAfterLoss(step.tag, earlier);
                        m_expected.alsoAfterLoss(step.tag, earlier);
                    }
                }
            });
            alsoOnEachHeld([&](Version& v) { v.folder = step.folder; });
            return;
        }
        case Step::Kind::remove:
            change(step, m_world.remove(*account), {{step.tag, before, std::nullopt, versionOf(*account)}});
            return;
        case Step::Kind::share:
            after.shared = true;
            change(step, m_world.share(*account), {{step.tag, before, after, versionOf(*account)}});
            return;
        case Step::Kind::unshare: {
            after.shared = false;
            const auto pendingEdits = m_screenLag.value(step.tag);
            change(step, m_world.unshare(*account), {{step.tag, before, after, versionOf(*account)}});
            if (known::unshareDropsThePendingEdit && lagging) {
                for (const auto& [name, password] : pendingEdits) {
                    m_expected.alsoAccept(step.tag, Version{name, password, after.folder, false});
                }
                m_widenedBy[step.tag].insert(QStringLiteral("unshareDropsThePendingEdit"));
            }
            return;
        }
        default:
            return;
        }
    }

    void refuseDisk(const Step& step)
    {
        const std::int64_t index = m_world.vaultIndex();
        std::function<bool(const QString&)> names;
        if (step.error != 0) {
            switch (m_world.organisation() ? step.files : Step::Files::vaultFile) {
            case Step::Files::vaultFile: {
                const QString file = PersoVaultPersistor::fileName(index);
                names = [file](const QString& name) { return name == file; };
                break;
            }
            case Step::Files::unsentChanges: {
                m_unsentFileRefused = true;
                const QString file = ProVaultUnsentChangesPersistor::fileName(index);
                names = [file](const QString& name) { return name == file; };
                break;
            }
            case Step::Files::offlineCopy: {
                m_offlineCopyRefused = true;
                const QString file = ProVaultOfflineCachePersistor::fileName(index);
                names = [file](const QString& name) { return name == file; };
                break;
            }
            case Step::Files::everyFile:
                m_offlineCopyRefused = true;
                m_unsentFileRefused = true;
                names = [index](const QString& name) { return name.startsWith(QStringLiteral("vault%1.").arg(index)); };
                break;
            }
        }
        m_world.refuseDisk(step.error, names);
    }

    // `beforeLoss` widens what the change leaves before a kill that ends it loses what memory kept.
    void change(const Step& step, const FaultWorld::Change& story, const QList<Effect>& effects,
                const std::function<void()>& beforeLoss = {})
    {
        const bool interrupted = step.killAfter > 0;
        const Told told = interrupted ? m_world.runThenKill(story, step.killAfter) : m_world.run(story);
        note(QStringLiteral("%1: %2").arg(step.toString(), told.toString()));
        // Known faults (known_faults.h) under which what is said kept lives in memory only, and
        // may even vanish without a lock.
        const bool keptUnsent = told.kind == Told::Kind::saved && !told.synchronised;
        QStringList droppable;
        if (known::refusedUnsentFileSaidKept && m_world.organisation() && !told.inMemoryOnly
            && m_world.diskRefuses(ProVaultUnsentChangesPersistor::fileName(m_world.vaultIndex()))) {
            droppable.append(QStringLiteral("refusedUnsentFileSaidKept"));
        }
        const bool staleCopy = m_offlineCopyRefused && m_world.kind() == VaultKind::organisationOffline;
        const bool cutShare = step.kind == Step::Kind::share && keptUnsent;
        const bool dropped = (known::keptChangesLostAfterPasswordChangedElsewhere && m_passwordChanged)
            || m_world.deviceDeactivated() || (known::keptChangesMisappliedOverAStaleCopy && staleCopy)
            || (known::cutShareLosesTheCredential && cutShare);
        if (known::keptChangesLostAfterPasswordChangedElsewhere && m_passwordChanged) {
            droppable.append(QStringLiteral("keptChangesLostAfterPasswordChangedElsewhere"));
        }
        if (m_world.deviceDeactivated()) {
            droppable.append(kDroppedByDeactivation);
        }
        if (known::keptChangesMisappliedOverAStaleCopy && staleCopy) {
            droppable.append(QStringLiteral("keptChangesMisappliedOverAStaleCopy"));
        }
        if (known::cutShareLosesTheCredential && cutShare) {
            droppable.append(QStringLiteral("cutShareLosesTheCredential"));
        }
        Told modelled = told;
        modelled.inMemoryOnly = told.inMemoryOnly || (keptUnsent && !droppable.isEmpty());
        // Told that a change lives only in memory because the device is deactivated, the user
        // knows that what it kept is no longer kept on it: a kill may take it (the window warns
        // that a lock or a quit would).
        m_deactivationSaid = m_deactivationSaid || (m_world.deviceDeactivated() && told.inMemoryOnly);
        for (const Effect& effect : effects) {
            if (known::sharedEditShownOnlyOnceSent && keptUnsent && effect.before && effect.before->shared
                && effect.after && effect.after->shared && effect.before->name != effect.after->name) {
                for (const Version& shown : {*effect.before, effect.shown.value_or(*effect.before)}) {
                    if (!m_screenLag[effect.tag].contains({shown.name, shown.password})) {
                        m_screenLag[effect.tag].append({shown.name, shown.password});
                    }
                }
            } else if (told.kind == Told::Kind::saved
                       && (told.synchronised || !effect.after || !effect.after->shared)) {
                m_screenLag.remove(effect.tag);
            }
            // A kill may have cut an un-share after it was kept: a refusal may take it back too.
            if ((keptUnsent || interrupted) && effect.before && effect.before->shared && effect.after
                && !effect.after->shared) {
                m_unsharesKept.insert(effect.tag, effect.before->folder);
            }
            if (known::lostShareLeavesItsSharedVault && keptUnsent && effect.after && effect.after->shared
                && effect.before && !effect.before->shared) {
                m_cutShares.insert(effect.tag);
                Version outOfItsFolder = *effect.after;
                outOfItsFolder.folder.clear();
                m_expected.alsoAccept(effect.tag, outOfItsFolder);
                m_widenedBy[effect.tag].insert(QStringLiteral("lostShareLeavesItsSharedVault"));
            }
            m_told.change(effect.tag, effect.before, effect.after, told, interrupted);
            m_expected.change(effect.tag, effect.before, effect.after, modelled, interrupted);
            if (told.kind == Told::Kind::saved && effect.after) {
                m_toldVersion[effect.tag] = *effect.after;
            }
            // The edit of a shared credential may be dropped by a later synchronisation that meets
            // a vault changed on the server (after a lost answer, an "outdated" refusal, a kill).
            if (known::conflictDropsSharedEdits && m_vaultMayBeOutdated && effect.before && effect.before->shared
                && effect.after && effect.after->shared) {
                for (const Expected& earlier : {effect.before, effect.shown}) {
                    if (earlier) {
                        m_expected.alsoAccept(effect.tag, earlier);
                        if (!m_screenLag[effect.tag].contains({earlier->name, earlier->password})) {
                            m_screenLag[effect.tag].append({earlier->name, earlier->password});
                        }
                    }
                }
                m_widenedBy[effect.tag].insert(QStringLiteral("conflictDropsSharedEdits"));
            }
            if (known::cutShareLosesTheCredential && cutShare) {
                m_mayVanish[effect.tag] = QStringLiteral("cutShareLosesTheCredential");
            }
            if (known::lostDeletionAnswerSaidFailed && step.kind == Step::Kind::remove && effect.before
                && effect.before->shared && told.kind == Told::Kind::failed) {
                m_mayVanish[effect.tag] = QStringLiteral("lostDeletionAnswerSaidFailed");
            }
            // A deletion kept only in memory, or cut by a kill, may have reached the server all the
            // same: once it is out of memory, what follows may land on an account that is gone.
            if (step.kind == Step::Kind::remove
                && (interrupted || modelled.inMemoryOnly || told.kind == Told::Kind::nothing)) {
                m_deletionsInDoubt.insert(effect.tag);
            }
            if (m_mayVanish.contains(effect.tag)) {
                m_expected.alsoAccept(effect.tag, std::nullopt);
                if (!m_mayVanish.value(effect.tag).isEmpty()) {
                    m_widenedBy[effect.tag].insert(m_mayVanish.value(effect.tag));
                }
            }
            if (keptUnsent && dropped) {
                m_expected.mayRevert(effect.tag);
            }
            if (keptUnsent) {
                for (const QString& fault : droppable) {
                    m_widenedBy[effect.tag].insert(fault);
                }
            }
        }
        if (!told.refusal.isEmpty()) {
            unsharesTakenBackAsSaid();
        }
        if (beforeLoss) {
            beforeLoss();
        }
        if (interrupted) {
            memoryLost();
            m_killed = true;
            m_vaultMayBeOutdated = true;
        }
    }

    void memoryLost()
    {
        m_told.memoryLost();
        m_expected.memoryLost();
        for (const QString& tag : m_deletionsInDoubt) {
            if (!m_mayVanish.contains(tag)) {
                m_mayVanish[tag] = QString();
            }
        }
        m_deletionsInDoubt.clear();
        // What the screen shows after the loss is what is kept: no edit is waiting to show.
        m_screenLag.clear();
        m_toldVersion.clear();
    }

    // What a known fault may leave: each account as the server holds it now.
    void acceptServerVersions(const QString& fault)
    {
        const Picture server = m_world.onServer();
        for (const QString& tag : m_expected.tags()) {
            // Every copy the server holds: an un-share cut in half holds two, and either may be
            // what the server keeps once the change that finished it is dropped.
            bool held = false;
            for (const Account& account : server) {
                if (account.tag == tag) {
                    m_expected.alsoAccept(tag, Expected(versionOf(account)));
                    held = true;
                }
            }
            // A share whose placement is dropped leaves its shared vault unplaced beside the
            // original: standing, the share takes the original's place in its folder.
            for (const Account& shared : server) {
                for (const Account& original : server) {
                    if (shared.tag == tag && original.tag == tag && shared.shared && shared.folder.isEmpty()
                        && !original.shared) {
                        Version inItsPlace = versionOf(shared);
                        inItsPlace.folder = original.folder;
                        m_expected.alsoAccept(tag, Expected(inItsPlace));
                    }
                }
            }
            if (!held) {
                m_expected.alsoAccept(tag, Expected());
            }
            m_widenedBy[tag].insert(fault);
        }
    }

    // --- Checks -----------------------------------------------------------------------------------

    // The open vault shows only what the user was told (an account once, in a version said saved,
    // or one a known fault may leave). The first time it shows anything else fails the sequence,
    // unless a known fault explains it: then the sequence ends there (false).
    bool checkScreen()
    {
        if (m_screenDiverged || !m_world.unlocked()) {
            return true;
        }
        // An offline copy the disk refused to write stays as it was: opened from it, the vault shows
        // what it held then, until the server is reached.
        if (m_offlineCopyRefused && proCacheMode().value()) {
            return true;
        }
        const Picture screen = m_world.onDevice();
        const QList<Violation> shown = m_expected.checkSide(screen, QStringLiteral("the screen"));
        QList<Violation> unexplained;
        for (const Violation& violation : shown) {
            const bool lagging = std::any_of(screen.begin(), screen.end(), [&](const Account& a) {
                return a.tag == violation.tag && isLagging(a.tag, versionOf(a));
            });
            if (lagging) {
                noteKnown(QStringLiteral("sharedEditShownOnlyOnceSent"), violation.text);
            } else {
                unexplained.append(violation);
            }
        }
        if (unexplained.isEmpty()) {
            return true;
        }
        m_screenDiverged = true;
        for (const Violation& violation : unexplained) {
            if (const QString fault = knownFaultOf(violation); !fault.isEmpty()) {
                noteKnown(fault, violation.text);
                note(QStringLiteral("the sequence ends on a known fault"));
                return false;
            }
        }
        for (const Violation& violation : unexplained) {
            m_report.violations.append({Violation::Kind::screen, violation.tag, violation.text});
            note(QStringLiteral("the screen shows what it should not: ") + violation.text);
        }
        return true;
    }

    void checkFiles()
    {
        const QStringList forbidden = m_world.forbiddenFiles();
        if (!forbidden.isEmpty() && !m_forbiddenSeen) {
            m_forbiddenSeen = true;
            m_report.violations.append({Violation::Kind::forbiddenFile, QString(),
                                        QStringLiteral("after step %1, a vault that forbids offline use left %2")
                                            .arg(m_report.steps)
                                            .arg(forbidden.join(QStringLiteral(", ")))});
        }
    }

    // The servers back as they were, every fault over, one synchronisation, then each side against
    // what the user was told.
    void finish(int steps)
    {
        m_report.steps = steps + 1;
        m_world.setServersAway(false);
        m_world.org().clearInjections();
        m_world.org().clearLostReplies();
        liftKnownPasswordBlock();
        m_world.personal().clearInjections();
        m_world.personal().clearLostReplies();
        m_world.refuseDisk(0, {});
        if (m_world.deviceDeactivated()) {
            m_world.setDeviceDeactivated(false);
        }
        note(QStringLiteral("end: every fault over"));
        if (!synchroniseAtTheEnd()) {
            // As the user would: the vault locked (what only memory keeps given up) and opened again.
            bool asked = false;
            m_world.lock(true, asked);
            memoryLost();
            note(QStringLiteral("lock and open again"));
            liftKnownPasswordBlock();
            if (!synchroniseAtTheEnd()) {
                m_report.violations.append({Violation::Kind::stuck, QString(),
                                            QStringLiteral("the vault does not open and synchronise once the faults "
                                                           "are over")});
                return;
            }
        }
        const Picture device = m_world.onDevice();
        const Picture server = m_world.onServer();
        for (const Account& account : device) {
            note(QStringLiteral("   on this device: ") + account.toString());
        }
        for (const Account& account : server) {
            note(QStringLiteral("   on the server: ") + account.toString());
        }
        checkFiles();
        if (m_world.killedEngineLingered()) {
            note(QStringLiteral("a killed engine outlived its process: this sequence's kills are not clean"));
        }
        QSet<QString> strictlyWrong;
        for (const Violation& violation : m_told.check(device, server)) {
            strictlyWrong.insert(violation.tag);
        }
        QSet<QString> stillWrong;
        for (const Violation& violation : m_expected.check(device, server)) {
            stillWrong.insert(violation.tag);
            if (const QString fault = knownFaultOf(violation); !fault.isEmpty()) {
                noteKnown(fault, violation.text);
            } else {
                m_report.violations.append(violation);
            }
        }
        for (const QString& tag : strictlyWrong) {
            if (stillWrong.contains(tag)) {
                continue;
            }
            const QString notAsTold = QStringLiteral("%1 is not as told (told: %2)").arg(tag, m_told.acceptedText(tag));
            QSet<QString> faults = m_widenedBy.value(tag);
            const bool onAnOlderCopy = faults.remove(kChangedOnAnOlderCopy);
            // A deletion in doubt (cut by a kill, or kept only in memory) may have reached the
            // server: an account gone from both sides is its doing, whatever a deactivation did.
            const auto absentFrom = [&tag](const Picture& side) {
                return std::none_of(side.begin(), side.end(), [&tag](const Account& a) { return a.tag == tag; });
            };
            const bool deletedInDoubt = m_mayVanish.contains(tag) && m_mayVanish.value(tag).isEmpty()
                && absentFrom(device) && absentFrom(server);
            if (faults.remove(kDroppedByDeactivation) && !onAnOlderCopy && !deletedInDoubt) {
                if (m_deactivationSaid || !m_world.dropsSaid().isEmpty()) {
                    note(QStringLiteral("dropped by the deactivation, as said: ") + notAsTold);
                } else if (faults.isEmpty()) {
                    m_report.violations.append(
                        {Violation::Kind::lost, tag, notAsTold + QStringLiteral(", dropped without a word")});
                }
            }
            for (const QString& fault : faults) {
                noteKnown(fault, notAsTold);
            }
        }
    }

    // The account blocked by the engine's own retries of a refused password is given back, as the
    // minute it lasts would.
    void liftKnownPasswordBlock()
    {
        // The unlocks type the former passwords after the current one (an offline copy may still
        // open with one): the server counts those it refuses, and may block the account for them.
        if (m_world.organisation() && m_world.passwordsRefusedTyped() > 0
            && m_world.org().isPasswordBlocked(m_world.email())) {
            note(QStringLiteral("the account is blocked by the passwords the unlocks typed: given back"));
            m_world.org().liftPasswordBlocks();
        }
        if (known::refusedPasswordRetriedUntilBlocked && m_world.organisation()
            && m_world.org().isPasswordBlocked(m_world.email())) {
            noteKnown(QStringLiteral("refusedPasswordRetriedUntilBlocked"), QStringLiteral("the account is blocked"));
            m_world.org().liftPasswordBlocks();
        }
    }

    // The vault opened (when it is not) and synchronised once; false when either failed.
    bool synchroniseAtTheEnd()
    {
        const bool opening = !m_world.unlocked();
        if (opening && !m_world.unlock() && !m_world.unlock()) {
            note(QStringLiteral("unlock: stays locked (%1)").arg(m_world.unlockNotes().join(QStringLiteral("; "))));
            return false;
        }
        if (opening && refusedUnshareNoted()) {
            unsharesTakenBackAsSaid();
        }
        setCurrentVault(m_world.vaultIndex(), m_world.organisation());
        std::exception_ptr failure;
        await(storyForceSync([&failure](std::exception_ptr e) { failure = e ? e : std::make_exception_ptr(0); }));
        waitMilliseconds(20);
        note(failure ? QStringLiteral("synchronised: failed") : QStringLiteral("synchronised"));
        if (failure) {
            unsharesTakenBackAsSaid();
        }
        return !failure;
    }

    // Whether the screen shows a shared credential as it was before an edit that is not sent yet,
    // wherever the user was told it is.
    bool isLagging(const QString& tag, const Version& shown) const
    {
        if (!m_screenLag.value(tag).contains({shown.name, shown.password}) || !m_toldVersion.contains(tag)) {
            return false;
        }
        Version told = shown;
        told.name = m_toldVersion.value(tag).name;
        told.password = m_toldVersion.value(tag).password;
        return m_expected.isAccepted(tag, told);
    }

    // Whether the last unlock said that the server refused to delete a shared vault.
    bool refusedUnshareNoted() const
    {
        const QStringList& notes = m_world.unlockNotes();
        return std::any_of(notes.begin(), notes.end(),
                           [](const QString& text) { return text.contains(QStringLiteral("delete-shared-vault")); });
    }

    // An un-share kept unsent whose shared vault the server then refuses to delete is taken back by
    // the synchronisation that meets the refusal, which says so: the credential stays shared, where
    // its shared vault is placed or where it was moved since, with every change said saved.
    void unsharesTakenBackAsSaid()
    {
        if (!m_world.organisation() || !(m_rightsWithdrawn || m_sharedVaultDeletionRefused)) {
            return;
        }
        for (auto kept = m_unsharesKept.cbegin(); kept != m_unsharesKept.cend(); ++kept) {
            const auto takeBack = [&](const QList<Expected>& versions, bool told) {
                for (const Expected& accepted : versions) {
                    if (!accepted || accepted->shared) {
                        continue;
                    }
                    for (const QString& folder : {accepted->folder, kept.value()}) {
                        Version shared = *accepted;
                        shared.folder = folder;
                        shared.shared = true;
                        if (told) {
                            m_told.alsoAccept(kept.key(), shared);
                        }
                        m_expected.alsoAccept(kept.key(), shared);
                    }
                }
            };
            takeBack(m_told.acceptedOf(kept.key()), true);
            // A deactivation that dropped the copy's later edits leaves it as the server held it:
            // taken back, the shared vault holds that version, which the check of what was told
            // lets stand only if the drop was said.
            if (m_widenedBy.value(kept.key()).contains(kDroppedByDeactivation)) {
                takeBack(m_expected.acceptedOf(kept.key()), false);
            }
            note(QStringLiteral("%1: its un-share may be taken back, as said").arg(kept.key()));
        }
    }

    // The known fault that explains a violation, if any.
    QString knownFaultOf(const Violation& violation) const
    {
        // A share whose vault upload did not happen leaves its shared vault beside the credential:
        // twice, out of its folder, or still there after a deletion of the other copy.
        if (known::lostShareLeavesItsSharedVault && m_cutShares.contains(violation.tag)
            && violation.kind != Violation::Kind::lost) {
            return QStringLiteral("lostShareLeavesItsSharedVault");
        }
        // An un-share whose shared vault the server would not delete leaves that copy beside the
        // credential: twice once the shared vault is opened again, or only on the server.
        if (known::unshareRefusedMakesTwoCopies && m_world.organisation()
            && (m_rightsWithdrawn || m_sharedVaultDeletionRefused)
            && violation.text.contains(QStringLiteral(" shared"))) {
            return QStringLiteral("unshareRefusedMakesTwoCopies");
        }
        // Kept changes replayed over an offline copy the disk did not let be updated land on the
        // wrong accounts, or nowhere.
        if (known::keptChangesMisappliedOverAStaleCopy && m_offlineCopyRefused
            && m_world.kind() == VaultKind::organisationOffline && violation.kind != Violation::Kind::forbiddenFile) {
            return QStringLiteral("keptChangesMisappliedOverAStaleCopy");
        }
        // A queued creation whose upload's answer was lost (or cut by a kill) is made again: a
        // second copy, or the element back after its deletion.
        const bool madeAgain = violation.kind == Violation::Kind::duplicate
            || (violation.kind == Violation::Kind::unexpected && m_expected.isAccepted(violation.tag, std::nullopt)
                && !m_expected.acceptedText(violation.tag).contains(QLatin1Char('"')));
        if (madeAgain && m_world.organisation() && known::duplicateAfterLostAnswer
            && (m_lostAnswer || m_lostSharedAnswer || m_killed)) {
            return QStringLiteral("duplicateAfterLostAnswer");
        }
        if (known::staleUnsentFileReplayed && m_world.organisation() && m_unsentFileRefused
            && ((madeAgain && m_lostAnswer && m_killed) || violation.kind == Violation::Kind::unexpected)) {
            return QStringLiteral("staleUnsentFileReplayed");
        }
        return {};
    }

    std::mt19937_64 m_random;
    FaultWorld m_world;
    bool m_echo;
    // What the user was told, and the same widened by the known faults (known_faults.h) that are
    // still open, with the faults that widened each account.
    ExpectedAccounts m_told;
    ExpectedAccounts m_expected;
    QHash<QString, QSet<QString>> m_widenedBy;
    bool m_deactivationSaid = false;
    // The version the screen may still show of a shared credential whose edit is not sent yet, and
    // the version of each account its last change said saved.
    QHash<QString, QList<std::pair<QString, QString>>> m_screenLag; // names and passwords
    QHash<QString, Version> m_toldVersion;
    SequenceReport m_report;
    int m_tags = 0;
    int m_names = 0;
    int m_passwords = 0;
    int m_passwordChanges = 0;
    bool m_passwordChanged = false;
    bool m_lostAnswer = false;
    bool m_lostSharedAnswer = false;
    bool m_killed = false;
    bool m_rightsWithdrawn = false;
    bool m_sharedVaultDeletionRefused = false;
    bool m_forbiddenSeen = false;
    bool m_screenDiverged = false;
    bool m_offlineCopyRefused = false;
    bool m_unsentFileRefused = false; // the file of unsent changes refused at least once
    bool m_vaultMayBeOutdated = false;
    QSet<QString> m_cutShares;
    // The credentials whose un-share was kept on this device, not sent, with the folder their
    // shared vault was placed in.
    QHash<QString, QString> m_unsharesKept;
    // Accounts that may be gone whatever is said of them later, with the known fault that lets
    // them (none: a deletion the user was told might not happen, which may have happened).
    QHash<QString, QString> m_mayVanish;
    QSet<QString> m_deletionsInDoubt;
};

} // namespace

SequenceReport runSequence(std::uint64_t seed, int steps, bool echo)
{
    Schedule schedule(seed, kindOfSeed(seed), echo);
    return schedule.run(steps, nullptr);
}

SequenceReport replaySequence(std::uint64_t seed, VaultKind kind, const QList<Step>& steps, bool echo)
{
    Schedule schedule(seed, kind, echo);
    return schedule.run(0, &steps);
}

SequenceReport shrinkSequence(std::uint64_t seed, int steps, const std::function<void(const QString&)>& progress)
{
    SequenceReport failed = runSequence(seed, steps);
    if (failed.passed()) {
        return failed;
    }
    const Violation::Kind kind = failed.violations.first().kind;
    const VaultKind vault = failed.kind;
    const auto stillFails = [&](const QList<Step>& candidate, SequenceReport& report) {
        report = replaySequence(seed, vault, candidate);
        const bool fails = std::any_of(report.violations.begin(), report.violations.end(),
                                       [&](const Violation& violation) { return violation.kind == kind; });
        progress(QStringLiteral("%1 steps: %2").arg(candidate.size()).arg(fails ? "still fails" : "passes"));
        return fails;
    };
    // Delta debugging: drop ever smaller runs of steps while the failure stays.
    QList<Step> current = failed.schedule;
    SequenceReport best = failed;
    for (qsizetype chunk = current.size() / 2; chunk >= 1;) {
        bool dropped = false;
        for (qsizetype at = 0; at < current.size();) {
            QList<Step> candidate = current;
            candidate.remove(at, std::min(chunk, current.size() - at));
            SequenceReport report;
            if (!candidate.isEmpty() && stillFails(candidate, report)) {
                current = candidate;
                best = report;
                dropped = true;
            } else {
                at += chunk;
            }
        }
        if (!dropped) {
            chunk /= 2;
        }
    }
    // The steps' kills cut short, then gone, where the failure stays.
    for (qsizetype at = 0; at < current.size(); ++at) {
        if (current[at].killAfter > 0) {
            QList<Step> candidate = current;
            candidate[at].killAfter = 0;
            SequenceReport report;
            if (stillFails(candidate, report)) {
                current = candidate;
                best = report;
            }
        }
    }
    return best;
}

} // namespace vornalis::test::faults
