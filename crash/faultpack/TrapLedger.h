#pragma once
// Which trap files of a folder went to the crash-report server: "TrapReports.sent" beside them,
// one file name a line. A trap file that is not listed there was never sent (its program's
// reporter could not reach the server, or was gone): the next program started in that folder
// sends it. Trap files themselves are never changed, moved or removed by the reporters.
//
// A sender claims a trap file for the whole of its sending (an exclusive flock of the file), so
// that two senders of one folder (the reporter processes of two programs, or a reporter and a
// program sending in-process) never send it twice.
#include <memory>
#include <string>
#include <vector>

#include "crash/faultpack/Export.h"

namespace BugCheck {

// The name of the list of sent trap files, in the trap files' folder.
constexpr const char* kSentTrapsName = "TrapReports.sent";

// Held by the sender of one trap file; the claim ends with the object.
class FAULTPACK_API CTrapClaim {
public:
    CTrapClaim(int fd, std::string path) : m_Fd(fd), m_Path(std::move(path)) {}
    ~CTrapClaim();
    CTrapClaim(const CTrapClaim&) = delete;
    CTrapClaim& operator=(const CTrapClaim&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    int m_Fd;
    std::string m_Path;
};

// Null when the file was sent already, another sender holds it (then *heldElsewhere is set),
// it is being written (still empty) or it cannot be opened.
FAULTPACK_API std::unique_ptr<CTrapClaim> ClaimTrap(const std::string& path, bool* heldElsewhere = nullptr);
// Whether a sender (or the trap's writer) holds the file now.
FAULTPACK_API bool TrapHeld(const std::string& path);
// Lists the claimed file as sent (logged when the list cannot be written).
FAULTPACK_API void MarkSent(const CTrapClaim& claim);
// Whether a name is a trap file's ("ExcTrap_…log", "StackTrap_…log").
FAULTPACK_API bool IsTrapFileName(const std::string& name);
// The trap files of the folder (with its trailing "/") that are not listed as sent, oldest
// name first.
FAULTPACK_API std::vector<std::string> UnsentTraps(const std::string& folder);

}  // namespace BugCheck
