#pragma once
// The receiving side of a one-time transfer, and the sender's cancel and status checks. A transfer
// code is "<transfer id>-<first code>-<second code>": the server checks the first code before it
// hands the ciphertext out, once; the text is encrypted under both codes joined, so the second one
// never leaves the devices.
//
// The last ciphertext downloaded is kept (one entry for the whole process, in memory only) until
// a code opens it: a user who mistyped only the second code corrects it without a new download,
// which the server would refuse as already consumed.
#include "business_logic/external_models/perso_server_records.h"

#include <QCoroTask>
#include <QString>

namespace vornalis {

class PhysicalTransferStories {
public:
    // The decrypted text. A malformed code and the server's refusals are PhysicalTransfer*
    // failures; a second code that does not open the ciphertext is DecryptionException (the
    // download is kept).
    static QCoro::Task<QString> checkPhysicalDataTransferCode(QString transferCode, PhysicalDataTransferType type);
    // The sender's side of a device pairing; the second code is not used.
    static QCoro::Task<void> cancelPhysicalDataTransfer(QString transferCode);
    static QCoro::Task<PhysicalDataTransferStatus> getPhysicalDataTransferStatus(QString transferCode);

    // Forgets the kept download (each test starts from a fresh process state).
    static void resetCacheForTests();
};

} // namespace vornalis
