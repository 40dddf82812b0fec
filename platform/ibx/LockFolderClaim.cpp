/*
 * Guards an embedded database file against programs that would not see each other's Firebird
 * locks. A claim opens a lock file beside the database and uses two byte locks on it: the order
 * byte is held while claiming or releasing, the holder byte for as long as the claim lives, shared
 * or exclusive by kind. The file's text records the Firebird lock folder of the holders, and a
 * shared claim with another folder is refused with EIBClientError. The destructor removes the file
 * when no other claim holds it.
 */
#include "platform/ibx/LockFolderClaim.h"

#include "platform/ibx/FirebirdEnv.h"
#include "platform/ibx/IBError.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Ibx {

namespace fs = std::filesystem;

namespace {

constexpr off_t kOrderByte = 0;
constexpr off_t kHolderByte = 1;

bool Lock(int fd, short type, off_t byte, bool wait) {
    // F_OFD locks belong to the open file description, not the process, so two claims within one
    // program also conflict, and closing some other descriptor of the file does not drop them.
    // They require l_pid to be 0, which the empty initialiser gives.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Another open file description holds the byte (shared or exclusive).
bool OthersHold(int fd, off_t byte) {
    struct flock fl {};
    // A write lock conflicts with shared and exclusive holders alike; nothing is locked by asking.
    // Locks of fd's own description are not reported, so a claimant may ask after taking its own.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // unknown: the safe answer
    return fl.l_type != F_UNLCK;
}

// The descriptor still names the file under that path (the last claimant removes it).
bool StillThere(int fd, const std::string& path) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

std::string ReadRecord(int fd) {
    char buffer[4096];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    std::string text = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text;
}

bool WriteRecord(int fd, const std::string& folder) {
    const std::string text = folder + "\n";
    // Emptied first, so that a shorter folder leaves no tail of a longer one.
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    // weakly_canonical resolves links and dots and accepts a path whose last parts do not exist
    // yet, so different spellings of one database path lead to one lock file.
    const fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : full.string();
}

std::string AccountName(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_name ? pw->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    const group* gr = ::getgrgid(gid);
    return gr && gr->gr_name ? gr->gr_name : std::to_string(gid);
}

// A lock file of another account that this one may not open: left by a program of that account
// (a killed one leaves it behind), or held by one that still runs. Nothing here can tell which.
std::string ForeignLockText(const std::string& lockFile, const std::string& databaseFile, const struct stat& held) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(held.st_mode & 07777));
    const std::string owner = AccountName(held.st_uid);
    return "Файл блокировки " + lockFile + " базы данных " + databaseFile + " принадлежит учётной записи " + owner +
           " (" + owner + ":" + GroupName(held.st_gid) + ", права " + mode +
           ") и закрыт для этой учётной записи: его создала программа, запущенная от имени " + owner +
           ", и он остаётся, пока она работает, или после того, как её прервали. Закройте программы, которые "
           "работают с этой базой от имени " + owner + ", затем удалите файл от имени " + owner +
           (owner == "root" ? std::string() : std::string(" или root")) + " (rm " + lockFile + ") и запустите программу снова. Программы Torvel запускайте под "
           "учётными записями операторов, а не root";
}

}  // namespace

std::string CLockFolderClaim::EmbeddedFile(const std::string& connectionString) {
    // A server is named before a colon ("host:", "host/port:", "inet://"), or as "\\host\".
    if (connectionString.empty() || connectionString.find(':') != std::string::npos ||
        connectionString.rfind("\\\\", 0) == 0)
        return {};
    return connectionString;
}

std::string CLockFolderClaim::LockFileOf(const std::string& databaseFile) {
    return Canonical(databaseFile) + ".lock";
}

std::string CLockFolderClaim::LockFolder() {
    // The engine reads the variable once, when it starts; so does this.
    static const std::string folder = [] {
        PrepareEnvironment();
        const char* lock = std::getenv("FIREBIRD_LOCK");
        return Canonical(lock && *lock ? lock : "/tmp/firebird");
    }();
    return folder;
}

CLockFolderClaim::CLockFolderClaim(const std::string& databaseFile, EKind kind) : m_LockFile(LockFileOf(databaseFile)) {
    const std::string folder = LockFolder();
    for (;;) {
        // O_EXCL tells a new file from an existing one, so the mode is set just by its creator.
        // O_NOFOLLOW refuses a symbolic link under that name.
        m_Fd = ::open(m_LockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (m_Fd >= 0) {
            // Whoever may write the database may claim it.
            struct stat db {};
            // fchmod is not subject to the umask as the mode given to open is: a database of mode
            // 0660 gets a lock file of 0660 even under umask 022.
            if (::stat(databaseFile.c_str(), &db) == 0) ::fchmod(m_Fd, db.st_mode & 0666);
        } else if (errno == EEXIST) {
            m_Fd = ::open(m_LockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (m_Fd < 0 && errno == ENOENT) continue;  // removed by the last claimant meanwhile
        }
        if (m_Fd < 0) {
            // Kept because the stat below may overwrite errno.
            const int error = errno;
            // No folder: the engine reports the missing file itself.
            if (error == ENOENT) return;
            struct stat held {};
            if ((error == EACCES || error == EPERM) && ::stat(m_LockFile.c_str(), &held) == 0 &&
                held.st_uid != ::geteuid())
                throw EIBClientError(ForeignLockText(m_LockFile, databaseFile, held));
            throw EIBClientError("Нет доступа к файлу блокировки " + m_LockFile + " базы данных " + databaseFile +
                                 ": " + std::strerror(error) +
                                 ". Он нужен каждой программе, которая открывает встроенную базу: дайте права на "
                                 "папку базы данных всем, кто с ней работает, или работайте через сервер Firebird");
        }
        if (!Lock(m_Fd, F_WRLCK, kOrderByte, true)) {
            const int error = errno;
            ::close(m_Fd);
            m_Fd = -1;
            throw EIBClientError("Не удалось заблокировать файл " + m_LockFile + ": " + std::strerror(error));
        }
        // The last holder may have unlinked the file between the open and the lock. A lock on that
        // nameless file would be invisible to the next claimant, who creates a new one, so start
        // over.
        if (StillThere(m_Fd, m_LockFile)) break;
        ::close(m_Fd);
        m_Fd = -1;
    }
    std::string refusal;
    if (kind == EKind::Exclusive) {
        if (!Lock(m_Fd, F_WRLCK, kHolderByte, false))
            refusal = "База данных " + databaseFile +
                      " открыта другими программами: закройте их (TorvelStation, LiveBoard и другие) и "
                      "запустите снова";
        else if (!WriteRecord(m_Fd, folder))
            refusal = "Не удалось записать файл блокировки " + m_LockFile + ": " + std::strerror(errno);
    } else if (!Lock(m_Fd, F_RDLCK, kHolderByte, false)) {
        refusal = "База данных " + databaseFile +
                  " сейчас создаётся или обновляется (TorvelDbInit): откройте её, когда он закончит";
    } else if (OthersHold(m_Fd, kHolderByte)) {
        // Others hold the byte, so the record is theirs and must match: with "/tmp/firebird"
        // recorded, a program using "/tmp/fb" is refused. When nobody else holds it, the text is a
        // leftover and the branch below replaces it.
        const std::string used = ReadRecord(m_Fd);
        if (used != folder)
            refusal = "База данных " + databaseFile + " уже открыта программой с другой папкой блокировок Firebird (" +
                      used + ", у этой программы " + folder +
                      "): программы разных учётных записей или с другим FIREBIRD_LOCK не видят блокировок друг "
                      "друга и теряли бы изменения. Работайте с этим файлом под одной учётной записью или "
                      "подключите рабочие места через сервер Firebird (README, «Несколько рабочих мест»)";
    } else if (!WriteRecord(m_Fd, folder)) {
        refusal = "Не удалось записать файл блокировки " + m_LockFile + ": " + std::strerror(errno);
    }
    // A constructor that throws gets no destructor call, so the descriptor must be closed here.
    if (!refusal.empty()) {
        ::close(m_Fd);  // drops both bytes; the file stays for those who hold it
        m_Fd = -1;
        throw EIBClientError(refusal);
    }
    // Other claimants may go on now; the holder byte stays locked until the destructor.
    Lock(m_Fd, F_UNLCK, kOrderByte, false);
}

CLockFolderClaim::~CLockFolderClaim() {
    if (m_Fd < 0) return;
    // Taken first so that no one can claim between the test and the unlink. A claimant waiting for
    // this byte gets it at the close, finds the name gone and starts over in the constructor.
    Lock(m_Fd, F_WRLCK, kOrderByte, true);
    Lock(m_Fd, F_UNLCK, kHolderByte, false);
    if (!OthersHold(m_Fd, kHolderByte) && StillThere(m_Fd, m_LockFile)) ::unlink(m_LockFile.c_str());
    ::close(m_Fd);
}

}  // namespace Ibx
