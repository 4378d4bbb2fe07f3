#pragma once
// A randomised fault schedule: from a seed, a sequence of steps drawn on one device and its servers
// (changes made through the stories, locks, unlocks, kills, quits, and the faults: servers away,
// lost answers, refusals, a disk that refuses the vault's files, a master password changed on
// another device, a manager right withdrawn, the device deactivated and authorised again), then the
// servers back and one synchronisation, and the check of what each side holds against what the user
// was told. The same seed draws the same sequence; a failing one shrinks to the fewest steps that
// still fail the same way.
#include "faults/expected_accounts.h"
#include "faults/fault_world.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace vornalis::test::faults {

// One step of a sequence, as drawn: replayed, it does the same (a change of an account the screen
// does not show is skipped).
struct Step {
    enum class Kind {
        create,
        import,
        edit,
        move,
        remove,
        share,
        unshare,
        lock,
        quit,
        unlock,
        kill,
        serversAway,
        serversBack,
        loseAnswer,
        refuse,
        disk,
        passwordElsewhere,
        deactivate,
        authorise,
        withdrawRights,
    };
    Kind kind = Kind::unlock;
    QString tag; // the account concerned (for a creation, the new one)
    QString name; // what a creation or an edit gives it
    QString password;
    QString folder; // where a creation or a move puts it (empty: the top level)
    QList<Account> rows; // an import's accounts
    int killAfter = 0; // a change: the process killed once the servers received this many more requests
    bool lose = false; // a lock or a quit: the answer to the question about changes it would lose
    QString route; // a lost answer or a refusal
    int status = 0;
    QByteArray body;
    int error = 0; // the disk: the errno of refused writes (0: writes again)
    enum class Files { vaultFile, unsentChanges, offlineCopy, everyFile } files = Files::vaultFile;
    QString toString() const;
};

struct SequenceReport {
    std::uint64_t seed = 0;
    VaultKind kind = VaultKind::personal;
    QList<Step> schedule;
    int steps = 0;
    QStringList transcript;
    // What fails the sequence.
    QList<Violation> violations;
    // What known faults (known_faults.h) explain, kept apart.
    QStringList known;
    bool passed() const { return violations.isEmpty(); }
    // The seed, the vault, the violations and, when asked or failed, the transcript.
    QString toString(bool withTranscript) const;
};

// The vault a seed's sequence runs on.
VaultKind kindOfSeed(std::uint64_t seed);
// Draws and runs the sequence of `seed` (`steps` steps before the end); `echo` prints each line of
// the transcript as it is written, with what the screen shows after each step.
SequenceReport runSequence(std::uint64_t seed, int steps, bool echo = false);
// Runs these steps on a vault of this kind, then the end.
SequenceReport replaySequence(std::uint64_t seed, VaultKind kind, const QList<Step>& schedule, bool echo = false);
// The fewest steps of the sequence of `seed` that still fail with a violation of the kind it first
// failed with (the sequence itself when it passes); `progress` hears each attempt.
SequenceReport shrinkSequence(std::uint64_t seed, int steps, const std::function<void(const QString&)>& progress);

} // namespace vornalis::test::faults
