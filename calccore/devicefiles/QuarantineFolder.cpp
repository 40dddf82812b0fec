/*
 * Stores suspicious packets as files in one folder and avoids piling up identical copies. KeepNew
 * does the work under a process-wide lock: it makes the folder, cuts the packet to the limit, has
 * HoldsCopy look for the same bytes under the same base name, and only then creates a new file and
 * fills it with WriteSparse. Failures to create the folder or to write the file are raised as
 * exceptions.
 */
#include "calccore/devicefiles/QuarantineFolder.h"

#include "foundation/Log/Log.h"
#include "foundation/Log/LogFileIo.h"
#include "foundation/SystemHelper/ExePath.h"
#include "platform/system/Exception.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

namespace DeviceFiles {

CQuarantineFolder& CQuarantineFolder::Default() {
    static CQuarantineFolder folder(SystemHelper::WritableFolder() + "BadPackets");
    return folder;
}

namespace {

// Whether the file holds exactly these bytes.
bool HoldsBytes(const std::string& path, std::span<const uint8_t> bytes) {
    // A symbolic link is not followed: the open fails and the file counts as different.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // One byte more than the packet (or than 1 MiB) lets a read show that the file is longer, and
    // keeps the buffer from being empty for an empty packet.
    std::vector<uint8_t> chunk(std::min<size_t>(bytes.size(), 1 << 20) + 1);
    size_t at = 0;
    bool same = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            same = n == 0 && at == bytes.size();
            break;
        }
        const size_t got = static_cast<size_t>(n);
        // The length is checked first so that memcmp never reads past the end of bytes.
        if (got > bytes.size() - at || std::memcmp(chunk.data(), bytes.data() + at, got) != 0) {
            same = false;
            break;
        }
        at += got;
    }
    ::close(fd);
    return same;
}

// Writes the bytes from offset 0, leaving every all-zero piece a hole; false with errno set.
bool WriteSparse(int fd, std::span<const uint8_t> bytes) {
    constexpr size_t kPiece = 64 << 10;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::span<const uint8_t> piece = bytes.subspan(at, std::min(kPiece, bytes.size() - at));
        // A skipped piece reads back as zeros, so HoldsBytes still finds the file equal to the
        // packet.
        if (std::all_of(piece.begin(), piece.end(), [](uint8_t b) { return b == 0; })) continue;
        // Skipped pieces do not move the file offset, so each written piece has to seek to its own
        // place.
        if (::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) return false;
        if (!System::WriteAll(fd, reinterpret_cast<const char*>(piece.data()), piece.size())) return false;
    }
    // Sets the size when the packet ends in zeros: of 200 KiB with data only in the first 64 KiB,
    // one piece is written and this call extends the file to 200 KiB.
    return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

}  // namespace

bool CQuarantineFolder::HoldsCopy(const std::string& base, std::span<const uint8_t> bytes) const {
    const std::string suffix = "_" + base;
    std::error_code ec;
    // A folder that cannot be listed leaves ec set, the loop is skipped and the packet counts as
    // new.
    std::filesystem::directory_iterator it(m_Folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::error_code sizeError;
        // Comparing sizes first avoids reading files that cannot match.
        if (!it->is_regular_file(sizeError) || it->file_size(sizeError) != bytes.size() || sizeError) continue;
        if (HoldsBytes(it->path().string(), bytes)) return true;
    }
    return false;
}

void CQuarantineFolder::Keep(const std::string& name, std::span<const uint8_t> bytes) {
    (void)KeepNew(name, bytes);
}

bool CQuarantineFolder::KeepNew(const std::string& name, std::span<const uint8_t> bytes) {
    static std::atomic<unsigned> counter{0};
    // The same packet comes again whenever its file is read again (each retry of a failing
    // file): one copy is enough. The lock makes look and write one step for this process.
    static std::mutex keeping;
    std::lock_guard<std::mutex> lock(keeping);
    std::error_code ec;
    std::filesystem::create_directories(m_Folder, ec);
    if (ec) throw System::Exception("Не удалось создать папку " + m_Folder + ": " + ec.message());
    // Only the last part of the name is used, so a name with directories still lands directly in
    // m_Folder.
    const std::string base = std::filesystem::path(name).filename().string();
    if (bytes.size() > kKeepLimit) {
        Log::WriteToLog("[%s]: Пакет %s размером %zu байт сохраняется не полностью: первые %zu байт",
                        "CQuarantineFolder::Keep", base.c_str(), bytes.size(), kKeepLimit);
        // The cut comes before HoldsCopy, because kept files hold only the cut bytes; an oversized
        // packet would otherwise never match its earlier copy.
        bytes = bytes.first(kKeepLimit);
    }
    if (HoldsCopy(base, bytes)) return false;
    // Other processes keep packets in the same folder with counters of their own: a name is
    // taken only when it is free, never overwritten.
    std::string path;
    int fd = -1;
    for (int tries = 0; fd < 0; ++tries) {
        char prefix[64];
        // The counter moves on with each try, so a taken name is followed by a different one even
        // within the same second.
        std::snprintf(prefix, sizeof prefix, "%lld_%u_", static_cast<long long>(std::time(nullptr)), counter++);
        path = m_Folder + "/" + prefix + base;
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only a taken name is worth another try; other errors, such as a full disk or missing
        // rights, end the loop at once.
        if (fd < 0 && (errno != EEXIST || tries > 100000))
            throw System::Exception("Не удалось создать файл " + path + ": " + std::strerror(errno));
    }
    const bool written = WriteSparse(fd, bytes);
    // Saved here because close may change errno.
    const int code = errno;
    const bool closed = ::close(fd) == 0;
    // A failing close also counts, since some file systems report a write error only then. The
    // incomplete file is removed so that it does not pass for a kept packet.
    if (!written || !closed) {
        ::unlink(path.c_str());
        throw System::Exception("Ошибка записи в файл " + path + ": " + std::strerror(written ? errno : code));
    }
    return true;
}

}  // namespace DeviceFiles
