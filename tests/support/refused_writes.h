#pragma once
// Writes of one application file refused by the file layer as the system would refuse them (a full
// disk, a read-only folder), for as long as the returned value lives. Tests run as root, so
// permissions would not stop a write.
#include "business_logic/platform_and_web_services/files/write_refusal.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <QString>

#include <cerrno>
#include <exception>

namespace vornalis::test {

class RefusedWrites {
public:
    RefusedWrites() = default;
    ~RefusedWrites() { write_refusal::setFaultForTests({}); }
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;

    // Every write of the file `shortName` ("vault1.DATA.txt"...) fails with the errno `error`.
    void refuse(const QString& shortName, int error)
    {
        write_refusal::setFaultForTests(
            [shortName, error](const QString& name) { return name == shortName ? error : 0; });
    }
    // Space is back: files are written again.
    void allow() { write_refusal::setFaultForTests({}); }

    // Whether `failure` is how the application tells a write refused with the errno `error` (a
    // full disk, else a folder that cannot be written to).
    static bool isRefusal(const std::exception_ptr& failure, int error)
    {
        return error == ENOSPC ? isA<DiskFullException>(failure) : isA<FolderNotWritableException>(failure);
    }
};

} // namespace vornalis::test
