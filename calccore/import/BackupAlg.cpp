/*
 * Keeps a second copy of imported data files in a folder, in the FilesBackup table, or in both, as
 * the settings ask, and can then delete the source file. Both Backup entry points build the target
 * path, try the disk copy first and the database second, and return whether the data is kept
 * elsewhere or needed no copy. A disk copy does not overwrite: a taken name is compared with the
 * data, then either accepted as the copy or replaced by a time-stamped name. Row numbers come from
 * a range held in the object, which BeginPackets reserves for a batch and BackupToDB extends by
 * one when it runs out.
 */
#include "calccore/import/BackupAlg.h"

#include "calccore/import/DataBlock.h"
#include "foundation/Config/BackupParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/CacheQueryMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/Trap/Trap.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBXSQLVAR.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace Alg {

namespace {

// Rows that may hold the same file: same car, same data date (which names the file), same size.
const char* const kStoredSql =
    " select IDs, Bin from FilesBackup  where CarId = :CarId and LastDataDate = :LastDataDate "
    "   and octet_length( Bin ) = :Size ";

const char* const kInsertSql =
    " insert into FilesBackup( IDs, CarId, LastDataDate, Bin )  values ( :IDs, :CarId, :LastDataDate, :Bin ) ";

// The folder part of a path up to and including its last separator ("" when there is none).
std::string FolderOf(const std::string& path) {
    size_t pos = path.find_last_of('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ErrText(int code) {
    return std::strerror(code);
}

// Relative paths count from the program's folder, not from the process's current folder.
fs::path Absolute(const std::string& path) {
    // Works on the path text alone, so nothing has to exist yet. With the program in /opt/app,
    // "backup/../out" becomes "/opt/app/out". The folder comparisons in this file need both sides
    // in this form, or two spellings of one folder would differ.
    fs::path p(path);
    if (p.is_relative()) p = fs::path(SystemHelper::ExecutableFolder()) / p;
    return p.lexically_normal();
}

// True when `inner` is `outer` or lies below it, compared by whole path components.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    // Comparing components instead of characters keeps sibling folders apart: /data/backup/car1
    // lies within /data/backup, while /data/backup2 does not, although its text begins the same
    // way.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o) {
        if (o->empty()) continue;  // the trailing separator of a folder
        while (i != inner.end() && i->empty()) ++i;
        if (i == inner.end() || *i != *o) return false;
        ++i;
    }
    return true;
}

// The error code is passed as a value because the calls made here may change errno; callers that
// do other work first save it beforehand.
[[noreturn]] void RaiseSystemError(const std::string& description, int code) {
    SystemHelper::SkipNextTrap();
    Except::RaiseError(description, ErrText(code), code);
}

std::string NowStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[80];  // room for any int in each field: the compiler proves no truncation
    std::snprintf(buf, sizeof buf, "%04d_%02d_%02d__%02d_%02d_%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// target's folder + its stem + "_copy" + time + its extension.
std::string CopyName(const std::string& target) {
    // For "/b/car.tvk" this gives a name such as "/b/car_copy2024_03_05__14_07_09.tvk". The folder
    // does not change, which the same-folder test in TryToCopy relies on.
    fs::path p(target);
    return (p.parent_path() / (p.stem().string() + "_copy" + NowStamp() + p.extension().string())).string();
}

// Copies source into a new file at target; false with errno set on failure (EEXIST: taken).
bool CopyNew(const std::string& source, const std::string& target) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL makes the existence check and the creation one atomic step, so an existing file is
    // neither opened nor truncated. The resulting EEXIST is what sends CopyUnderFreeName on to
    // compare or rename.
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        int saved = errno;
        ::close(in);
        // close may change errno, and the caller tells a taken name from a real failure by that
        // value alone.
        errno = saved;
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // write may accept fewer bytes than asked, so the rest of the buffer is sent again from
        // where it stopped: after 40000 of 65536 bytes the next call starts at offset 40000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    int saved = errno;
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts too. An earlier
    // error keeps its own code, because that one names the first cause.
    if (::close(out) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(target.c_str());  // ours, and incomplete
        // At this point the target was created here, so EEXIST must not leave the function:
        // CopyUnderFreeName would read it as a taken name and go on trying other names. Any other
        // code passes through unchanged.
        errno = saved == EEXIST ? EIO : saved;
    }
    return ok;
}

// A read-only mapping of a whole file, released on every path.
class CMappedFile {
public:
    // A failed open is not reported here; Size finds the negative descriptor, logs the error and
    // returns -1. The object is not copyable, since two owners would unmap and close the same
    // resources twice.
    explicit CMappedFile(const std::string& path) : m_Path(path) { m_Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
    ~CMappedFile() {
        if (m_View != MAP_FAILED && m_View != nullptr) ::munmap(m_View, m_Size);
        if (m_Fd >= 0) ::close(m_Fd);
    }
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    // The size, or -1 (logged) when it cannot be read.
    long long Size() {
        struct stat st {};
        if (m_Fd < 0 || ::fstat(m_Fd, &st) != 0) {
            int code = errno;
            Log::WriteToLog("Ошибка при получении размера файла %s: %s (%d)", m_Path.c_str(), ErrText(code).c_str(),
                            code);
            return -1;
        }
        // Map takes its length from this field, so Size must be called, and succeed, before Map.
        m_Size = static_cast<size_t>(st.st_size);
        return st.st_size;
    }
    // The mapped bytes, or null (logged).
    const unsigned char* Map(int line) {
        // mmap refuses a zero length with EINVAL, so the same code is logged without making the
        // call. Compare then gets null and answers false.
        if (m_Size == 0) {
            Log::WriteToLog("%s, %d: CreateFileMapping error: %s (%d)", "BackupAlg", line, ErrText(EINVAL).c_str(),
                            EINVAL);
            return nullptr;
        }
        m_View = ::mmap(nullptr, m_Size, PROT_READ, MAP_SHARED, m_Fd, 0);
        if (m_View == MAP_FAILED) {
            int code = errno;
            Log::WriteToLog("%s, %d: MapViewOfFile error: %s (%d)", "BackupAlg", line, ErrText(code).c_str(), code);
            return nullptr;
        }
        return static_cast<const unsigned char*>(m_View);
    }

private:
    std::string m_Path;
    int m_Fd = -1;
    size_t m_Size = 0;
    // MAP_FAILED also marks "not mapped yet", so the destructor skips munmap when Map was not
    // reached or did not succeed.
    void* m_View = MAP_FAILED;
};

}  // namespace

// Call it once before a batch, with the number of files to come, so their rows get consecutive
// numbers from a single request. params must not be null here, unlike in Backup, where null
// selects the configured settings.
void CBackupAlg::BeginPackets(const Config::CBackupParams* params, DB::CTransaction* transaction, const int count,
                              const int carId) {
    if (params->CopyToDB) GenId(transaction, carId, count);
}

// Only a backslash makes a folder level; a forward slash, a dot or a space turns into "_", so ".."
// cannot survive. "Парк 1\A-7" becomes "_____1/A-7": four Cyrillic letters and the space give five
// underscores, one per character and not per byte.
std::string CBackupAlg::ConvertToDirName(const std::string& name) const {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
            out += static_cast<char>(c);
        } else if (c == '\\') {
            out += '/';
        } else {
            out += '_';
            if (c >= 0xC0)  // lead byte of a multi-byte character: one "_" for the whole character
                while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

std::string CBackupAlg::TargetFolder(const std::string& folderText) const {
    fs::path full = Absolute(folderText);
    std::error_code ec;
    fs::create_directories(full, ec);  // a folder that cannot be made shows up as a failing copy
    return full.string();
}

// Sizes are checked first, so files of different length are not mapped at all. A file that cannot
// be opened or mapped counts as different, which makes the caller choose a new name and leave the
// existing file alone.
bool CBackupAlg::Compare(const std::string& file1, const std::string& file2) const {
    CMappedFile a(file1), b(file2);
    long long sa = a.Size();
    if (sa < 0) return false;
    long long sb = b.Size();
    if (sb < 0 || sa != sb) return false;
    const unsigned char* va = a.Map(__LINE__);
    if (!va) return false;
    const unsigned char* vb = b.Map(__LINE__);
    if (!vb) return false;
    return std::memcmp(va, vb, static_cast<size_t>(sa)) == 0;
}

bool CBackupAlg::Compare(const std::string& file, const std::vector<unsigned char>& bytes) const {
    CMappedFile a(file);
    long long size = a.Size();
    if (size < 0 || static_cast<size_t>(size) != bytes.size()) return false;
    const unsigned char* v = a.Map(__LINE__);
    if (!v) return false;
    return std::memcmp(v, bytes.data(), bytes.size()) == 0;
}

namespace {

// Creates the copy at target by `create` (false with errno set; EEXIST: the name is taken);
// a taken name whose file equals the data (`sameAsTarget`) counts as copied, any other gets
// the "_copy<time>" variant.
template <class Create, class Same>
bool CopyUnderFreeName(const std::string& target, const std::string& sourceName, Create create, Same sameAsTarget,
                       bool* alreadyCopied) {
    std::string current = target;
    for (;;) {
        // A creator that fails without setting errno would otherwise leave an old EEXIST in place
        // and be taken for a name clash. With zero here, such a failure ends the loop with false.
        errno = 0;
        if (create(current)) return true;
        if (errno != EEXIST) return false;
        if (sameAsTarget()) {
            Log::WriteToLog("Для файла %s уже есть копия %s", sourceName.c_str(), current.c_str());
            *alreadyCopied = true;
            return true;
        }
        // The suffix is added to the last name tried, not to the first, so the name grows in every
        // round and differs from the previous one even within the same second.
        current = CopyName(current);
        Log::WriteToLog("Ошибка - файл уже существует. Попытаться скопировать из %s в %s", sourceName.c_str(),
                        current.c_str());
    }
}

}  // namespace

bool CBackupAlg::TryToCopy(const std::string& target, const std::string& source, bool* alreadyCopied) const {
    *alreadyCopied = false;
    Log::WriteToLog("Резервное копирование файла %s в %s", source.c_str(), target.c_str());
    // Every variant name stays in the target's folder.
    if (Absolute(FolderOf(target)) == Absolute(FolderOf(source))) {
        Log::WriteToLog("Копирование файлов в один и тот же каталог запрещено! (%s) => (%s)", source.c_str(),
                        target.c_str());
        // True here means "no error", not "copied". Backup repeats the folder comparison itself,
        // so that it neither counts this as a copy nor deletes the only file.
        return true;
    }
    return CopyUnderFreeName(
        target, source, [&](const std::string& to) { return CopyNew(source, to); },
        [&] { return Compare(target, source); }, alreadyCopied);
}

bool CBackupAlg::TryToCreateCopy(const std::string& target, const CDataBlock& block, bool* alreadyCopied) const {
    *alreadyCopied = false;
    const std::string name = block.BlockName();
    Log::WriteToLog("Резервное копирование файла %s в %s", name.c_str(), target.c_str());
    // There is no same-folder check as in TryToCopy: the data is in memory, so no source file can
    // share the target's folder.
    return CopyUnderFreeName(
        target, name, [&](const std::string& to) { return block.WriteToFile(to); },
        [&] { return Compare(target, block.MemBlockData()); }, alreadyCopied);
}

namespace {

Config::CBackupParams TakeParams(const Config::CBackupParams* params) {
    // The settings are returned by value, so one Backup call works with the same set from start to
    // end even if the configuration changes meanwhile.
    return params ? *params : Config::CConfigMgr::Instance().BackupParams();
}

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// BackupDir + the converted subfolder. The subfolder never starts at the root and never climbs:
// its empty levels are dropped (dots are already gone).
std::string FolderText(const Config::CBackupParams& p, const std::string& converted) {
    // Splits at "/" and joins only the non-empty parts: "//a//b/" gives "a/b", and with BackupDir
    // "/bk" the result is "/bk/a/b". A leading slash left in place could make the subfolder
    // absolute. With an empty BackupDir the result is relative, which is why Backup tests the
    // setting with IsBlank before using the path.
    std::string sub;
    size_t pos = 0;
    while (pos <= converted.size()) {
        size_t next = converted.find('/', pos);
        if (next == std::string::npos) next = converted.size();
        if (next > pos) {
            if (!sub.empty()) sub += '/';
            sub.append(converted, pos, next - pos);
        }
        pos = next + 1;
    }
    std::string text = p.BackupDir;
    if (!text.empty() && text.back() != '/') text += '/';
    return text + sub;
}

// The target file name as one plain name inside the target folder.
std::string SafeFileName(const std::string& fileName) {
    std::string name = fileName;
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    // Names made only of dots would mean the folder itself or its parent, so each dot becomes "_":
    // ".." gives "__". An empty name passes the same test and becomes a single "_".
    if (name.find_first_not_of('.') == std::string::npos) name = std::string(std::max<size_t>(name.size(), 1), '_');
    return name;
}

const char* const kNoFolder = "Не задан каталог для резервного копирования";

}  // namespace

// Returns only when IgnoreErrors is set, and then true, which the file version of Backup stores as
// its copyFailed flag; otherwise it raises. An empty target tells it that no backup folder is
// configured, and selects the message for that case.
bool CBackupAlg::CopyFailed(const std::string& source, const std::string& target, int code,
                            const Config::CBackupParams& p) const {
    Log::WriteToLog("Ошибка при копировании файла: %s (%d)", ErrText(code).c_str(), code);
    if (!p.IgnoreErrors) {
        if (target.empty()) {
            SystemHelper::SkipNextTrap();
            Except::RaiseError(std::string(kNoFolder), "", -1);
        }
        RaiseSystemError("Ошибка при копировании файла " + source + " в " + target, code);
    }
    return true;
}

bool CBackupAlg::Backup(const std::string& file, const std::string& fileName, const std::string& dirName,
                        const int carId, const System::TDateTime& lastDataDate, const Config::CBackupParams* params,
                        DB::CTransaction* transaction) {
    const Config::CBackupParams p = TakeParams(params);
    const std::string folderText = FolderText(p, ConvertToDirName(dirName));
    // Without this test, importing a file straight from its backup folder could copy it again or
    // delete the backup. It applies even when MakeCopy is off, so such a file is not written to
    // the database either.
    if (!IsBlank(p.BackupDir) && IsWithin(Absolute(FolderOf(file)), Absolute(folderText)))
        return false;  // the file lies in its own backup folder already

    bool alreadyCopied = false;
    bool copied = false;
    bool copyFailed = false;
    bool sameFolder = false;
    if (p.MakeCopy) {
        if (IsBlank(p.BackupDir)) {
            // Copies would land beside the program, or nowhere: the setting is missing.
            Log::WriteToLog("[%s][E]: %s", "CBackupAlg::Backup", kNoFolder);
            copyFailed = CopyFailed(file, std::string(), EINVAL, p);
        } else {
            const std::string target = (fs::path(TargetFolder(folderText)) / SafeFileName(fileName)).string();
            // Computed separately because TryToCopy returns true for a shared folder without
            // copying anything. A true value also blocks the removal below, whatever the database
            // step did.
            sameFolder = Absolute(FolderOf(target)) == Absolute(FolderOf(file));
            if (TryToCopy(target, file, &alreadyCopied))
                copied = !sameFolder;
            else
                copyFailed = CopyFailed(file, target, errno, p);
        }
    }
    bool storedInDB = false;
    if (p.CopyToDB && !alreadyCopied) {
        BackupToDB(file, carId, lastDataDate, transaction);
        // True whether BackupToDB inserted a row or found an equal one already stored; in both
        // cases a row holds these bytes.
        storedInDB = true;
    }
    // The source may go only where a copy exists, or where none was asked for.
    const bool mayRemove = !sameFolder && (!copyFailed || storedInDB) &&
                           (copied || alreadyCopied || storedInDB || (!p.MakeCopy && !p.CopyToDB));
    // Example: the folder copy fails with IgnoreErrors set. If CopyToDB stored the file, it may
    // still be removed; if CopyToDB is off, the file stays and the result is false. With both copy
    // settings off, removal is allowed, since no copy was wanted.
    if (p.RemoveAfter && !sameFolder) {
        if (!mayRemove) {
            Log::WriteToLog("[%s][E]: Файл %s не удалён: другой копии нет", "CBackupAlg::Backup", file.c_str());
            return false;
        }
        if (::unlink(file.c_str()) != 0) {
            int code = errno;
            Log::WriteToLog("Ошибка при удалении файла: %s (%d)", ErrText(code).c_str(), code);
            // With IgnoreErrors a failed removal is only logged, and the result stays true because
            // it speaks of the copy, not of the deletion.
            if (!p.IgnoreErrors) RaiseSystemError("Ошибка при удалении файла " + file, code);
        }
    }
    return mayRemove;
}

bool CBackupAlg::Backup(const CDataBlock& block, const std::string& fileName, const std::string& dirName,
                        const int carId, const System::TDateTime& lastDataDate, const Config::CBackupParams* params,
                        DB::CTransaction* transaction) {
    // A block backed by a file takes the file version, with its same-folder checks and RemoveAfter
    // handling. The rest of this method serves blocks held in memory, where there is no source to
    // delete.
    if (block.IsDataInFile())
        return Backup(block.BlockName(), fileName, dirName, carId, lastDataDate, params, transaction);
    const Config::CBackupParams p = TakeParams(params);
    const std::string folderText = FolderText(p, ConvertToDirName(dirName));
    bool alreadyCopied = false;
    bool copied = false;
    if (p.MakeCopy) {
        if (IsBlank(p.BackupDir)) {
            Log::WriteToLog("[%s][E]: %s", "CBackupAlg::Backup", kNoFolder);
            CopyFailed(block.BlockName(), std::string(), EINVAL, p);
        } else {
            const std::string target = (fs::path(TargetFolder(folderText)) / SafeFileName(fileName)).string();
            if (TryToCreateCopy(target, block, &alreadyCopied))
                copied = true;
            else
                CopyFailed(block.BlockName(), target, errno, p);
        }
    }
    bool storedInDB = false;
    if (p.CopyToDB && !alreadyCopied) {
        BackupToDB(block.MemBlockData(), block.BlockName(), carId, lastDataDate, transaction);
        storedInDB = true;
    }
    // When the folder copy failed under IgnoreErrors and nothing went to the database, this is
    // false, so the caller learns that no copy was made.
    return copied || alreadyCopied || storedInDB || (!p.MakeCopy && !p.CopyToDB);
}

// Raises the generator by count in one step and keeps the new value as the car's row in
// LastCarsFiles, updating that row if it exists. Generators work outside transactions, so a
// rollback does not give the numbers back and gaps in IDs are normal.
void CBackupAlg::GenId(DB::CTransaction* transaction, const int carId, const int count) {
    TIBSQL sql(transaction->IBTransaction());
    sql.SetSQL(std::vector<std::string>{
        " update or insert into  LastCarsFiles( CarId, FileId )  values  ( :CarId, GEN_ID( FilesBackupIdGen, ",
        std::to_string(count), " ) ) matching( CarId ) returning new.FileId  "});
    sql.ParamByName("CarId").SetAsInteger(carId);
    sql.ExecQuery();
    const int last = sql.FieldByName("FileId").AsInteger();
    // The generator returns the last number of the range. With count 3 and a returned 12, the
    // files get 10, 11 and 12. A count of 0 reserves nothing, and the first insert then asks for
    // its own number.
    m_NextId = last - count + 1;
    m_Reserved = count;
}

void CBackupAlg::BackupToDB(const std::string& file, const int carId, const System::TDateTime& lastDataDate,
                            DB::CTransaction* transaction) {
    std::vector<unsigned char> bytes;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // Unlike a failed folder copy, a read failure here raises regardless of IgnoreErrors.
    if (fd < 0) RaiseSystemError("Ошибка при чтении файла " + file, errno);
    unsigned char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The code is saved before close can change it, and the descriptor is closed before
            // the raise because RaiseSystemError does not return.
            int code = errno;
            ::close(fd);
            RaiseSystemError("Ошибка при чтении файла " + file, code);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    BackupToDB(bytes, file, carId, lastDataDate, transaction);
}

void CBackupAlg::BackupToDB(const std::vector<unsigned char>& bytes, const std::string& name, const int carId,
                            const System::TDateTime& lastDataDate, DB::CTransaction* transaction) {
    // Declared before the transaction so that it is destroyed after it: the transaction must not
    // outlive the connection it came from. Both stay empty when the caller passes a transaction.
    DB::CConnectionPtr connection;
    DB::CTransactionPtr own;
    if (!transaction) {
        connection = DB::CConnectionPool::Instance().Connection();
        own = connection->WriteTransaction();
        transaction = own.get();
    }
    // The same file comes again after a kill between the commit and the source's removal, or
    // when an operator imports a stored file again: one row keeps it.
    const int stored = StoredCopy(bytes, carId, lastDataDate, transaction);
    // Zero stands for "not found", so real row numbers must differ from it. Returning here uses up
    // no reserved number; the next new file gets it.
    if (stored != 0) {
        Log::WriteToLog("Для файла %s уже есть копия в БД под номером %d", name.c_str(), stored);
        return;
    }
    // Covers a file saved without BeginPackets as well as a batch that turns out longer than
    // announced.
    if (m_Reserved <= 0) GenId(transaction, carId, 1);
    TIBSQL* q = DB::CCacheQueryMgr::Instance().Query(kInsertSql, transaction);
    q->ParamByName("IDs").SetAsInteger(m_NextId);
    q->ParamByName("CarId").SetAsInteger(carId);
    q->ParamByName("Bin").SetAsBlob(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    q->ParamByName("LastDataDate").SetAsDateTime(lastDataDate);
    Log::WriteToLog("Копирование файла %s размером %d в БД под номером %d", name.c_str(),
                    static_cast<int>(bytes.size()), m_NextId);
    q->ExecQuery();
    // Only a transaction opened here is committed. With the caller's transaction the row becomes
    // permanent when the caller commits.
    if (own) own->Commit();
    // The number moves on only after the insert and any commit have succeeded, so an exception
    // above leaves the range as it was and the next attempt uses the same number.
    ++m_NextId;
    --m_Reserved;
}

int CBackupAlg::StoredCopy(const std::vector<unsigned char>& bytes, const int carId,
                           const System::TDateTime& lastDataDate, DB::CTransaction* transaction) const {
    TIBSQL* q = DB::CCacheQueryMgr::Instance().Query(kStoredSql, transaction);
    q->ParamByName("CarId").SetAsInteger(carId);
    q->ParamByName("LastDataDate").SetAsDateTime(lastDataDate);
    q->ParamByName("Size").SetAsInteger(static_cast<int>(bytes.size()));
    int found = 0;
    // The query has already narrowed the rows by car, date and length, so few blobs should need
    // loading. The bytes are still compared, because two different files can agree in all three.
    // The loop ends at the first match.
    for (q->ExecQuery(); !q->Eof() && found == 0; q->Next()) {
        const std::string bin = q->FieldByName("Bin").AsBlob();
        if (bin.size() == bytes.size() && std::memcmp(bin.data(), bytes.data(), bytes.size()) == 0)
            found = q->FieldByName("IDs").AsInteger();
    }
    // The query object belongs to the cache and outlives this call, so its cursor is closed here,
    // also when the loop stopped before the last row.
    q->Close();
    return found;
}

// Both ends of the range are included, and a range with from later than to deletes nothing. It
// commits in its own transaction, so a caller cannot roll it back, and copies in the backup folder
// are not touched.
void CBackupAlg::RemoveFromDB(const int carId, const System::TDateTime& from, const System::TDateTime& to) {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    TIBSQL sql(transaction->IBTransaction());
    sql.SetSQL("delete from FilesBackup where CarId = :CarId and LastDataDate between :FromDate and :ToDate");
    sql.ParamByName("CarId").SetAsInteger(carId);
    sql.ParamByName("FromDate").SetAsDateTime(from);
    sql.ParamByName("ToDate").SetAsDateTime(to);
    sql.ExecQuery();
    transaction->Commit();
}

}  // namespace Alg
