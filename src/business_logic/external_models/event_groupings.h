#pragma once
// The groupings of event kinds that other parts of the program test for. Each is a light copy of
// the fields the grouping exposes, taken from an event with VornalisEvent::asCreationEvent() and
// its siblings (which answer nothing for events outside the grouping).
#include "business_logic/services/helpers/date_time.h"

#include <QString>

namespace vornalis {

// The seven creations; `elId` is the new element's identifier.
struct CreationEvent {
    QString elId;
};

// The 27 element edits and moves (element kinds whose tag begins with "edit" or "move").
struct EditionEvent {
    QString elId;
    DateTime date;
};

// createInternetAccount and editInternetAccountPassword: the sources of a password history.
struct InternetAccountHistoryEvent {
    QString elId;
    QString pwd;
    DateTime date;
};

// contactPasswordBackup and cancelContactPasswordBackup.
struct ContactPasswordBackupEvent {
    QString contactRelationshipID;
};

} // namespace vornalis
