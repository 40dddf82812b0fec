/*
 * Unpacks zip archives with the QVZ extension into a folder under limits on entry count, entry
 * size, archive size, run total and free disk space. CUnpackRun::Unpack first walks the directory
 * and refuses what cannot fit, then extracts entry by entry while counting the bytes really
 * produced. A refusal deletes the archive's extracted files and reports a reason; some refusals
 * also put a copy of the archive in quarantine. One run object serves several archives and carries
 * their byte total and number, while CQvzArchive::Unpack makes a run for a single archive.
 */
#include "station/maintenance/QvzArchive.h"

#include "calccore/devicefiles/QuarantineFolder.h"
#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "foundation/Log/LogFileIo.h"
#include "platform/system/Exception.h"

#include <fmt/format.h>
#include <unzip.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

namespace Alg {

namespace {

// The result includes the dot and just ASCII letters are raised. A dot before the last slash
// belongs to a folder, so "a.b/file" has no extension.
std::string UpperExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

// The difference matters to Unpack: Failed and TooLarge lose one entry and the loop goes on, while
// Abort, given when the callback returns false, ends the whole archive.
enum class ECopy { Ok, Failed, TooLarge, Abort };

// Extracts the current entry into fd. `more` is told the size of each block before it is
// written and ends the copy (Abort) by returning false.
ECopy CopyEntry(unzFile zip, int fd, std::uint64_t maxBytes, const std::function<bool(std::uint64_t)>& more) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return ECopy::Failed;
    // Data passes through in 64 KiB blocks, so memory use does not depend on the entry's size.
    std::vector<char> buffer(64 * 1024);
    std::uint64_t total = 0;
    ECopy result = ECopy::Ok;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n == 0) break;
        if (n < 0) {
            result = ECopy::Failed;
            break;
        }
        total += static_cast<std::uint64_t>(n);
        // Checked before the write, so the file never grows beyond maxBytes whatever size the
        // directory gave.
        if (total > maxBytes) {
            result = ECopy::TooLarge;
            break;
        }
        if (!more(static_cast<std::uint64_t>(n))) {
            result = ECopy::Abort;
            break;
        }
        if (!System::WriteAll(fd, buffer.data(), static_cast<size_t>(n))) {
            result = ECopy::Failed;
            break;
        }
    }
    // A CRC mismatch shows only at the close.
    if (unzCloseCurrentFile(zip) != UNZ_OK && result == ECopy::Ok) result = ECopy::Failed;
    return result;
}

// Closes the archive on each way out of Unpack, exceptions included.
struct CZipCloser {
    unzFile Zip;
    ~CZipCloser() { unzClose(Zip); }
};

std::string MiB(std::uint64_t bytes) {
    return fmt::format("{:.1f} МБ", static_cast<double>(bytes) / (1 << 20));
}

// One directory record as the first pass sees it.
struct CEntryInfo {
    std::uint64_t Size = 0;
    // A half-open range. Both ends stay 0 for an entry that could not be opened, which keeps it
    // out of the overlap test.
    std::uint64_t DataBegin = 0, DataEnd = 0;  // the compressed bytes in the file
    bool Skip = false;                         // larger than an entry may be
};

// Keeps a copy of the archive and its reason in the quarantine; mapped, not read into memory.
void KeepInQuarantine(DeviceFiles::IQuarantine& quarantine, const std::string& path, const std::string& reason) {
    const std::string name = std::filesystem::path(path).filename().string();
    // Quarantine is an extra: a failure here is logged and the refusal stands.
    try {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw System::Exception("Не открыт файл " + path + ": " + std::strerror(errno));
        struct stat st {};
        void* map = MAP_FAILED;
        // mmap rejects a length of zero, so an empty file skips it and takes the error path below.
        if (::fstat(fd, &st) == 0 && st.st_size > 0)
            map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) throw System::Exception("Не прочитан файл " + path + ": " + std::strerror(errno));
        // Releases the mapping even if Keep throws. The mapping itself outlives the descriptor
        // closed above.
        struct CUnmap {
            void* Map;
            size_t Size;
            ~CUnmap() { ::munmap(Map, Size); }
        } unmap{map, static_cast<size_t>(st.st_size)};
        quarantine.Keep(name, std::span<const uint8_t>(static_cast<const uint8_t*>(map), unmap.Size));
        const std::string text = path + ": " + reason + "\n";
        // The reason is kept as a second item beside the archive, under its name with ".reason"
        // added.
        quarantine.Keep(name + ".reason",
                        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: Архив %s не помещён в карантин: %s", "CUnpackRun::Unpack", path.c_str(),
                        Except::LogText(e.what()).c_str());
    }
}

}  // namespace

// Creates a new folder with a unique name; mkdtemp replaces the six X in place, hence the writable
// buffer with its own terminator. If the system names no temporary folder, /tmp is used.
CPrivateFolder::CPrivateFolder(const std::string& prefix) {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    std::string pattern = base + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw System::Exception("Не удалось создать временный каталог " + pattern + ": " + std::strerror(errno));
    m_Path = buffer.data();
}

// Deletes the folder with its contents, so files still needed must be moved out first. Errors are
// logged, since a destructor should not throw.
CPrivateFolder::~CPrivateFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_Path, ec);
    if (ec)
        Log::WriteToLog("[%s]: Не удалён временный каталог %s: %s", "CPrivateFolder", m_Path.c_str(),
                        ec.message().c_str());
}

bool IsScannedDataFile(const std::string& name) {
    const std::string ext = UpperExtension(name);
    return ext == ".TVK" || ext == ".QVZ";
}

// Judges by the name alone; whether the content is a zip shows when Unpack opens it.
bool CQvzArchive::IsQvz(const std::string& path) {
    return UpperExtension(path) == ".QVZ";
}

std::string CQvzArchive::SafeName(int index, const std::string& entryName) {
    std::string last = entryName;
    const size_t slash = last.find_last_of("/\\");
    if (slash != std::string::npos) last = last.substr(slash + 1);
    std::string safe;
    for (char c : last) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        safe += ok ? c : '_';
        if (safe.size() >= 64) break;
    }
    while (!safe.empty() && safe.front() == '.') safe.erase(safe.begin());
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03d_", index);
    return prefix + safe;
}

// One archive with a run of its own, no stop callback and the default quarantine. A refused
// archive gives an empty list with zipped true; the reason goes just to the log.
std::list<std::string> CQvzArchive::Unpack(const std::string& path, const std::string& folder, bool& zipped,
                                           std::uint64_t maxEntryBytes) {
    CUnpackLimits limits;
    limits.MaxEntryBytes = maxEntryBytes;
    CUnpackRun run(folder, limits);
    CUnpackResult result = run.Unpack(path);
    zipped = result.Zipped;
    return std::move(result.Files);
}

// The byte total and archive count live as long as this object, so the archives of one load should
// share it. A null quarantine selects the default folder; a given one is held by pointer and must
// outlive the run.
CUnpackRun::CUnpackRun(std::string folder, CUnpackLimits limits, std::function<bool()> stop,
                       DeviceFiles::IQuarantine* quarantine)
    : m_Folder(std::move(folder)),
      m_Limits(limits),
      m_Stop(std::move(stop)),
      m_Quarantine(quarantine ? quarantine : &DeviceFiles::CQuarantineFolder::Default()) {}

// Removes what this archive has already put in the folder, so a refusal leaves no partial set. The
// run's byte total is not lowered.
void CUnpackRun::Refuse(const std::string& path, CUnpackResult& result, const std::string& reason) {
    for (const std::string& file : result.Files) ::unlink(file.c_str());
    result.Files.clear();
    result.Refused = true;
    result.Reason = reason;
    Log::WriteToLog("[%s][E]: Архив %s отклонён: %s", "CUnpackRun::Unpack", path.c_str(), reason.c_str());
}

// A name without the extension or a file that does not open as zip returns the untouched result,
// which is not a refusal. Otherwise the files listed are those extracted completely.
CUnpackResult CUnpackRun::Unpack(const std::string& path) {
    CUnpackResult result;
    if (!CQvzArchive::IsQvz(path)) return result;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return result;
    CZipCloser closer{zip};
    result.Zipped = true;
    ++m_Archives;

    // First pass over the directory: nothing is written until the archive as a whole is known
    // to fit.
    std::vector<CEntryInfo> entries;
    std::uint64_t declared = 0;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        // Tested before the entry is added, so exactly MaxEntries entries still pass.
        if (static_cast<int>(entries.size()) >= m_Limits.MaxEntries) {
            const std::string reason = fmt::format("в архиве больше {} файлов", m_Limits.MaxEntries);
            Refuse(path, result, reason);
            KeepInQuarantine(*m_Quarantine, path, reason);
            return result;
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        CEntryInfo entry;
        entry.Size = info.uncompressed_size;
        entry.Skip = info.uncompressed_size > m_Limits.MaxEntryBytes;
        // Opening the entry is how the start of its compressed bytes is found, as that lies behind
        // a local header of varying length.
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            entry.DataBegin = unzGetCurrentFileZStreamPos64(zip);
            entry.DataEnd = entry.DataBegin + info.compressed_size;
            unzCloseCurrentFile(zip);  // nothing read: its CRC result means nothing
        }
        // Oversized entries are left out of the sum because the second pass skips them; they still
        // count as entries and in the overlap test.
        if (!entry.Skip) declared += entry.Size;
        entries.push_back(entry);
    }
    std::vector<CEntryInfo> byData;
    for (const CEntryInfo& e : entries)
        if (e.DataEnd > e.DataBegin) byData.push_back(e);
    // Once sorted by start, comparing neighbours is enough: if two ranges overlap, some
    // neighbouring pair does. Ranges 100 to 200 and 200 to 300 merely touch and pass; 100 to 200
    // and 150 to 250 do not. Shared bytes would let a small file unpack to many times its size.
    std::sort(byData.begin(), byData.end(),
              [](const CEntryInfo& a, const CEntryInfo& b) { return a.DataBegin < b.DataBegin; });
    for (size_t i = 1; i < byData.size(); ++i) {
        if (byData[i].DataBegin < byData[i - 1].DataEnd) {
            const std::string reason = "файлы архива указывают на одни и те же сжатые данные";
            Refuse(path, result, reason);
            KeepInQuarantine(*m_Quarantine, path, reason);
            return result;
        }
    }
    if (declared > m_Limits.MaxArchiveBytes) {
        const std::string reason =
            "распакованный архив занял бы " + MiB(declared) + ", допустимо не больше " + MiB(m_Limits.MaxArchiveBytes);
        Refuse(path, result, reason);
        KeepInQuarantine(*m_Quarantine, path, reason);
        return result;
    }
    // The two refusals below say nothing against the archive itself: it is only left out.
    if (m_Written + declared > m_Limits.MaxRunBytes) {
        Refuse(path, result,
               "вместе с другими архивами загрузки распаковано было бы больше " + MiB(m_Limits.MaxRunBytes) +
                   "; загрузите его отдельно");
        return result;
    }
    struct statvfs fs {};
    // If the query fails, the space check is left out and a full disk shows later as a failed
    // write. f_bavail counts the blocks open to ordinary users.
    if (::statvfs(m_Folder.c_str(), &fs) == 0) {
        const std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
        if (available < declared + m_Limits.FreeReserve) {
            Refuse(path, result,
                   "во временном каталоге " + m_Folder + " свободно " + MiB(available) + ", а архиву нужно " +
                       MiB(declared) + " и ещё " + MiB(m_Limits.FreeReserve) + " в запасе");
            return result;
        }
    }

    // Sizes in the directory may lie: the bounds hold for what is really written.
    std::uint64_t archiveWritten = 0;
    std::string overflow;
    bool hostile = false;
    // Asked before each block is written. The counters rise after the three tests pass, so a
    // refused block is not counted. Going over the archive limit marks the archive for quarantine;
    // the run limit does not, and a stop request sets Stopped and leaves no reason text.
    const auto more = [&](std::uint64_t n) {
        if (archiveWritten + n > m_Limits.MaxArchiveBytes) {
            overflow =
                "распакованный архив занял бы больше " + MiB(m_Limits.MaxArchiveBytes) + ", чем указано в его каталоге";
            hostile = true;
            return false;
        }
        if (m_Written + n > m_Limits.MaxRunBytes) {
            overflow = "вместе с другими архивами загрузки распаковано было бы больше " + MiB(m_Limits.MaxRunBytes) +
                       "; загрузите его отдельно";
            return false;
        }
        if (m_Stop && m_Stop()) {
            result.Stopped = true;
            return false;
        }
        archiveWritten += n;
        m_Written += n;
        return true;
    };
    int index = 0;
    // The index moves on for skipped entries too, so the number in a file name is the entry's
    // place in the directory.
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip), ++index) {
        unz_file_info64 info{};
        // The size passed is one less than the buffer, which keeps the final zero in place when a
        // long name is cut.
        char name[1024] = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        if (info.uncompressed_size > m_Limits.MaxEntryBytes) {
            Log::WriteToLog("[%s]: Элемент %s архива %s пропущен: размер %llu больше допустимого",
                            "CQvzArchive::Unpack", name, path.c_str(),
                            static_cast<unsigned long long>(info.uncompressed_size));
            continue;
        }
        // The archives of a run share the folder and often hold entries of the same name.
        const std::string target =
            m_Folder + "/" + fmt::format("{:03d}_", m_Archives) + CQvzArchive::SafeName(index, name);
        // O_EXCL and O_NOFOLLOW make the open fail rather than reuse an existing file or follow a
        // link. The second archive's first entry "a.tvk" becomes "002_000_a.tvk", readable by the
        // owner alone.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Ends the loop but not as a refusal: entries extracted so far are still returned.
        if (fd < 0) {
            Log::WriteToLog("[%s]: Не создан временный файл %s: %s", "CQvzArchive::Unpack", target.c_str(),
                            std::strerror(errno));
            break;
        }
        ECopy copied = CopyEntry(zip, fd, m_Limits.MaxEntryBytes, more);
        // close can be the first to report a failed write, so its result counts as part of the
        // copy.
        if (::close(fd) != 0 && copied == ECopy::Ok) copied = ECopy::Failed;
        if (copied != ECopy::Ok) ::unlink(target.c_str());
        if (copied == ECopy::Abort) {
            // A stop is the user's or caller's wish, not a refusal: files are removed, but Refused
            // and the quarantine are not touched.
            if (result.Stopped) {
                for (const std::string& file : result.Files) ::unlink(file.c_str());
                result.Files.clear();
                Log::WriteToLog("[%s]: Распаковка архива %s прервана", "CUnpackRun::Unpack", path.c_str());
            } else {
                Refuse(path, result, overflow);
                if (hostile) KeepInQuarantine(*m_Quarantine, path, overflow);
            }
            return result;
        }
        // A damaged or oversized entry costs just itself; its partial file is already deleted and
        // the rest are still tried.
        if (copied != ECopy::Ok) {
            Log::WriteToLog("[%s]: Элемент %s архива %s не извлечён%s", "CQvzArchive::Unpack", name, path.c_str(),
                            copied == ECopy::TooLarge ? ": размер больше допустимого" : "");
            continue;
        }
        result.Files.push_back(target);
    }
    return result;
}

}  // namespace Alg
