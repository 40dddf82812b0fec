/*
 * Tracks which trap files were sent, through a list file beside them and flock on the files
 * themselves. UnsentTraps finds candidates, ClaimTrap locks one and hands out a CTrapClaim, and
 * MarkSent appends its name to the list. MarkSent must run while the claim is still held: the lock
 * keeps other senders out until the list shows the file as sent.
 */
#include "crash/faultpack/TrapLedger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

#include "crash/faultpack/FaultPack.h"
#include "foundation/Log/Log.h"
#include "platform/system/FileIo.h"

namespace BugCheck {

namespace {

// The list's text under a shared lock; empty when there is none yet.
std::string ReadSentList(const std::string& folder) {
    const int fd = ::open((folder + kSentTrapsName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string text;
    if (::flock(fd, LOCK_SH) == 0) {
        char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

bool Listed(const std::string& list, const std::string& name) {
    // Compares whole lines: the added line break and the test of the character before the match
    // keep "a.log" from matching inside "ba.log" or "a.log2".
    const std::string line = name + "\n";
    for (std::size_t at = list.find(line); at != std::string::npos; at = list.find(line, at + 1))
        if (at == 0 || list[at - 1] == '\n') return true;
    return false;
}

}  // namespace

CTrapClaim::~CTrapClaim() {
    if (m_Fd >= 0) ::close(m_Fd);  // ends the flock
}

bool IsTrapFileName(const std::string& name) {
    static const std::regex pattern(R"((Exc|Stack)Trap_\d\d_\d\d_\d{4}__\d\d_\d\d_\d\d_\d{3}\.log)");
    return std::regex_match(name, pattern);
}

std::unique_ptr<CTrapClaim> ClaimTrap(const std::string& path, bool* heldElsewhere) {
    if (heldElsewhere) *heldElsewhere = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Does not wait: a lock held by someone else makes this fail at once with EWOULDBLOCK, the one
    // case reported through heldElsewhere.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (heldElsewhere) *heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return nullptr;
    }
    // The list is read only once the lock is held, as another sender may have listed the file just
    // before releasing it.
    struct stat st {};
    // The writer of a trap holds it while writing; an empty file is one whose writer has not
    // taken it yet.
    if (::fstat(fd, &st) != 0 || st.st_size == 0 ||
        Listed(ReadSentList(FolderPart(path)), FileNamePart(path))) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<CTrapClaim>(fd, path);
}

bool TrapHeld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void MarkSent(const CTrapClaim& claim) {
    const std::string list = FolderPart(claim.Path()) + kSentTrapsName;
    const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const std::string line = FileNamePart(claim.Path()) + "\n";
    // The exclusive lock pairs with the shared one in ReadSentList, so a reader does not see half
    // a line.
    const bool ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 && System::WriteAll(fd, line.data(), line.size());
    // Saved before close, which may change errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) Log::WriteToLog("[%s][E]: %s: %s", "BugCheck::MarkSent", list.c_str(), std::strerror(error));
}

std::vector<std::string> UnsentTraps(const std::string& folder) {
    const std::string list = ReadSentList(folder);
    std::vector<std::string> result;
    std::error_code ec;
    // An error while reading the folder ends the loop, and the names found so far are still
    // returned.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (IsTrapFileName(name) && it->is_regular_file(typeError) && !Listed(list, name))
            result.push_back(folder + name);
    }
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace BugCheck
