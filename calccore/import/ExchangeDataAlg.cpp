/*
 * Copies selected cars, with their parameters, devices, sessions, points and events, from the main
 * database into a newly created Firebird file. Export builds a local target under a temporary part
 * name, fills it in one transaction, detaches from it, and then renames it to its final name.
 * SaveQuery is the centre of the copy: it writes each row and then calls the functions for that
 * row's children, which call SaveQuery again. m_CreatedFile and the lock in m_FileLock mark the
 * file as owned by the running export, and failures remove it through them. The observer can stop
 * the work by setting m_Abort.
 */
#include "calccore/import/ExchangeDataAlg.h"

#include "calccore/import/ImportObserver.h"
#include "calccore/import/MoveNoReplace.h"
#include "domain/measurement/DeviceDataTable.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"
#include "foundation/Trap/Trap.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Alg {

namespace {

// CreateFileAt cuts this text at every semicolon, so a semicolon may stand only at the end of a
// statement, not inside a literal, a comment or a trigger body. Text after the last one is not
// executed.
const char* const kCreationScript =
#include "calccore/import/ExchangeDataAlgSchema.inc"
    ;

// Progress positions run up to this many.
constexpr int kTotal = 12;
constexpr std::size_t kStepTextSize = 4096;

// Copy kinds: each selects its progress position and the children of each copied row.
enum : int {
    kCars = 1,
    kCarParams = 2,
    kDevices = 3,
    kDeviceParams = 4,
    kFuelRatios = 5,
    kSessions = 6,
    // The numbers are labels, not progress positions: SendNotify maps 7 to position 10, for
    // instance.
    kDeviceData = 7,
    kCarEvents = 9,
};

// The columns copied of each table: exactly the columns of the export file's table that the
// main database holds, named in the select so that the insert built from the row names them
// too. Cars have no LASTCHANGED in the main database; it stays NULL in the file. Points leave
// RecvDate and RawAInput1 behind: the exchange format has no place for them.
const char* const kCarColumns = " IDs, Name, Number ";
// The column lists are joined directly to "select" and "from", so each needs its leading and
// trailing space. IDs has to stay in the lists of tables with children, since the child queries
// read it from the copied row.
const char* const kCarParamColumns = " IDs, CarId, ParamIdx, ParamValue, UserId ";
const char* const kDeviceColumns = " IDs, CarId, Name, DeviceType ";
const char* const kDeviceParamColumns = " IDs, DeviceId, ParamIdx, ParamValue ";
const char* const kFuelRatioColumns = " IDs, DeviceId, Tank, GasLevel, Ratio ";
// CarId and ArcTime are not just copied: ExportDeviceData reads them from the session row to
// choose the table that holds the points.
const char* const kSessionColumns = " IDs, DeviceId, CarId, FirstDate, LastDate, RecvDate, LastChanged, ArcTime ";
// The same list is used whether the points come from the live table or the archive, so a column
// added here must exist in both.
const char* const kPointColumns =
    " IDs, CarId, SessionId, MeasureTime, TimePeriod, Path, GasLevel, Engine, Longitude, Latitude, Height, "
    "Temperature, GasLeading, GasLevel2, Tachograph, RawTachPulses, RawLevel1, RawLevel2, RawPath, RawGasLeading, "
    "FuelRate, RawFuelRate, HDOP, Sattelites ";
const char* const kEventColumns = " IDs, CarId, EventDate, EventType, SessionId, Artificial ";

// Any name not tested here gets the FuelRatios columns, so a new detail table needs its own
// branch.
const char* DetailColumns(const std::string& table) {
    if (table == "CarParams") return kCarParamColumns;
    if (table == "Devices") return kDeviceColumns;
    if (table == "DeviceParams") return kDeviceParamColumns;
    return kFuelRatioColumns;
}

// Firebird's type codes, without the nullable bit.
enum : int {
    kSqlVarying = 448,
    kSqlText = 452,
    kSqlDouble = 480,
    kSqlFloat = 482,
    kSqlLong = 496,
    kSqlShort = 500,
    kSqlTimestamp = 510,
    kSqlBlob = 520,
    kSqlTime = 560,
    kSqlDate = 570,
    kSqlInt64 = 580,
    kSqlBoolean = 32764,
};

// "dd.mm.yy hh:nn"
std::string ShortDateTime(const System::TDateTime& value) {
    // The year is cut to two digits, so 2024 is shown as 24.
    const Helper::DateTimeParts p = Helper::DecodeDateTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d", p.Day, p.Month, p.Year % 100, p.Hour, p.Minute);
    return text;
}

System::TDateTime TimeOrZero(TIBSQL* row, const char* name) {
    TIBXSQLVAR& f = row->FieldByName(name);
    return f.IsNull() ? System::TDateTime(0.0) : f.AsDateTime();
}

// At most kStepTextSize - 1 bytes, never ending inside a UTF-8 character.
std::string CutStepText(std::string text) {
    if (text.size() < kStepTextSize) return text;
    // Byte n is the first one dropped. If it is a continuation byte, the cut would split a
    // character, so n moves back to that character's lead byte. With a two-byte character at 4094
    // and 4095, n goes from 4095 to 4094 and the whole character is left out.
    std::size_t n = kStepTextSize - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
    return text;
}

// A database error leaving one of the nested copies: logged and turned into the system's
// error once, so that the operations above pass it on unchanged.
template <class F>
void ConvertDatabaseError(const char* operation, const std::string& description, F&& body) {
    // Catches only EIBError, so a stop requested by the user passes through with its own message
    // and is not reported as a failed table.
    try {
        body();
    } catch (const EIBError& e) {
        Log::WriteToLog("%s error: %s - %s (%d)", operation, description.c_str(), e.Message().c_str(), e.IBErrorCode());
        SystemHelper::SkipNextTrap();
        Except::RaiseError(description, e.Message(), -1);
    }
}

// A connection string without a server part names a file of this computer.
bool IsLocalFile(const std::string& file) {
    // "/data/a.fdb" and "a.fdb" are local, "host:/data/a.fdb" is not. A leading slash decides
    // first, so a local path may contain a colon.
    return !file.empty() && (file[0] == '/' || file.find(':') == std::string::npos);
}

// "<file>.part", or "<file>.<n>.part" where that is taken (a killed export's leftover).
std::string FreePartName(const std::string& file) {
    for (int n = 0;; ++n) {
        const std::string name = n == 0 ? file + ".part" : file + "." + std::to_string(n) + ".part";
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // a taken name.
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec))) return name;
    }
}

// Whether another export works on the file: it holds a lock on it (ours, or the engine's while
// attached). A killed export's locks went with its process.
bool InUse(int fd) {
    // Zero length means the lock covers the whole file, and the zeroed l_pid is required for
    // F_OFD_SETLK. A write lock conflicts with the read lock of HoldFile, and the descriptor must
    // be open for writing to request it.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &probe) != 0) return true;
    // flock and fcntl locks do not see each other on a local Linux file system, so both are tried.
    // A failure for any reason counts as in use, which keeps the file. Locks won here last until
    // the caller closes the descriptor.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return true;
    return false;
}

// Removes the part files of `file` ("<file>.part", "<file>.<n>.part") that no running export
// holds: what killed exports of this target left behind.
void RemoveStaleParts(const std::string& file) {
    const std::filesystem::path target(file);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const std::string prefix = target.filename().string() + ".";
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // "part" or "<n>.part" after the target's name
        const std::string rest = name.substr(prefix.size());
        // For the target "out.fdb", "out.fdb.12.part" leaves "12.part", which qualifies because
        // all before ".part" is digits. "out.fdb.x.part" is passed over, and so is
        // "out.fdb..part", whose rest is just five characters long.
        const bool numbered = rest.size() > 5 && rest.compare(rest.size() - 5, 5, ".part") == 0 &&
                              std::all_of(rest.begin(), rest.end() - 5, [](char c) { return c >= '0' && c <= '9'; });
        if (rest != "part" && !numbered) continue;
        const std::string path = it->path().string();
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;  // a link or not ours to touch
        struct stat st {};
        // The checks run on the opened descriptor, and it is closed only after the unlink, so the
        // probe locks are still held while the name is being removed.
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !InUse(fd);
        if (stale) {
            if (::unlink(path.c_str()) == 0)
                Log::WriteToLog("[%s]: Удалён незавершённый файл экспорта %s", "CExchangeDataAlg::Export",
                                path.c_str());
            else
                Log::WriteToLog("[%s][E]: %s: %s", "CExchangeDataAlg::Export", path.c_str(), std::strerror(errno));
        }
        ::close(fd);
    }
}

// Syncing the folder makes the rename itself durable, not just the file's contents. It is a best
// effort: the file already has its final name, so a failure here is not reported.
void SyncFolderOf(const std::string& file) {
    std::string folder = std::filesystem::path(file).parent_path().string();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

CExchangeDataAlg::CExchangeDataAlg() = default;

// Closing the database may throw, and an exception leaving a destructor would end the program, so
// it is logged instead. A file made by CreateExportFile stays on disk.
CExchangeDataAlg::~CExchangeDataAlg() {
    ReleaseFile();
    try {
        m_ExportDB.reset();
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", "CExchangeDataAlg::~CExchangeDataAlg", Except::LogText(e.what()).c_str());
    }
}

const char* CExchangeDataAlg::CreationScript() {
    return kCreationScript;
}

// Call this before the file is created: once m_LoginSet is true, ReadAdminLogin leaves the login
// alone and the settings are not consulted.
void CExchangeDataAlg::SetAdminLogin(const std::string& user, const std::string& password) {
    m_AdminUser = user;
    m_AdminPassword = password;
    m_LoginSet = true;
}

void CExchangeDataAlg::ReadAdminLogin() {
    if (m_LoginSet) return;
    const Customs::CCustoms& ini = Customs::CCustoms::Instance();
    m_AdminUser = ini.ReadString("Export", "AdminUser", "SYSDBA");
    m_AdminPassword = ini.ReadString("Export", "AdminPassword", "");
    m_LoginSet = true;
}

// Passes the observer the address of m_Abort but does not act on it. The caller has to check the
// flag afterwards, as CreateFileAt and SendNotify do.
void CExchangeDataAlg::Notify(int position, const std::string& step, int total) {
    if (m_Observer) m_Observer->OnStep(position, CutStepText(step), total, &m_Abort);
}

void CExchangeDataAlg::Export(const CExportParams& params, const std::string& file, IImportObserver* observer) {
    m_Observer = observer;
    m_Abort = false;  // one object may run several exports
    try {
        // A server's file is out of reach of a rename: it is built at its name, as before.
        const bool local = IsLocalFile(file);
        std::string work = file;
        if (local) {
            // exists follows links and reports a dangling one as missing, so is_symlink is needed
            // to treat that name as taken too.
            if (std::filesystem::exists(file) || std::filesystem::is_symlink(file)) {
                Notify(1, file, kTotal);
                Log::WriteToLog("CreateExportFile error: %s: %s", file.c_str(), std::strerror(EEXIST));
                SystemHelper::SkipNextTrap();
                Except::RaiseError("Ошибка при создании файла для экспорта", file + ": " + std::strerror(EEXIST), -1);
            }
            RemoveStaleParts(file);
            work = FreePartName(file);
        }
        // The work name is created, but the observer is shown the name the user asked for.
        CreateFileAt(work, file);
        m_ExportDB->SetUser(m_AdminUser);
        m_ExportDB->SetPassword(m_AdminPassword);
        m_ExportDB->Connect();
        // Must be set before ExportCars, because the car filter and the date limits of the nested
        // queries are read from m_Params.
        m_Params = params;
        ExportCars();
        // The finished file is released at once: it is meant to be carried elsewhere.
        m_ExportDB->Disconnect();
        if (local) PublishFile(work, file);
    } catch (...) {
        Notify(1, "Ошибка при вставке", 1);
        // Does nothing if CreateFileAt has already cleaned up, because m_CreatedFile is empty by
        // then. Its own database errors are logged, not thrown, so the original error is the one
        // passed on.
        RemoveCreatedFile();
        throw;
    }
    // From here the file belongs to the user. For a server's file this is the step that gives up
    // ownership; for a local one PublishFile has already done so.
    m_CreatedFile.clear();
    Notify(2, "Завершение работы", 2);
}

void CExchangeDataAlg::PublishFile(const std::string& work, const std::string& file) {
    // On disk before it has its name; the name on disk before success is reported.
    const int fd = ::open(work.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    // Saved at once because close may overwrite errno. The error reported below is this one if the
    // open or sync failed, otherwise the one left by the move.
    const int code = errno;
    if (fd >= 0) ::close(fd);
    if (!synced || !FileOps::MoveNoReplace(work, file)) {
        const int error = synced ? errno : code;
        Log::WriteToLog("CreateExportFile error: %s -> %s: %s", work.c_str(), file.c_str(), std::strerror(error));
        SystemHelper::SkipNextTrap();
        Except::RaiseError("Ошибка при создании файла для экспорта", file + ": " + std::strerror(error), -1);
    }
    // Cleared right after the move: the work name no longer exists, and a later failure must not
    // try to drop the published file.
    m_CreatedFile.clear();
    ReleaseFile();
    SyncFolderOf(file);
}

// A file that cannot be opened from here, such as one on a server, leaves m_FileLock at -1 and the
// export goes on without a lock. A failed lock is logged and does not stop the export either.
void CExchangeDataAlg::HoldFile(const std::string& file) {
    ReleaseFile();
    // A shared lock for as long as this export owns the file: the next export of the same
    // target removes only part files nobody holds (those of killed exports).
    m_FileLock = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct flock lock {};
    // A read lock is enough to make the write probe in InUse fail. It belongs to this open
    // descriptor, so it survives when PublishFile opens and closes the same file; an ordinary
    // fcntl lock would be lost at that close.
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (m_FileLock >= 0 && ::fcntl(m_FileLock, F_OFD_SETLK, &lock) != 0)
        Log::WriteToLog("[%s][E]: %s: %s", "CExchangeDataAlg::Export", file.c_str(), std::strerror(errno));
}

// Closing the descriptor drops the lock. Resetting it to -1 makes repeated calls harmless.
void CExchangeDataAlg::ReleaseFile() {
    if (m_FileLock >= 0) ::close(m_FileLock);
    m_FileLock = -1;
}

// Makes an empty export database directly under the given name, without a part file or a rename.
void CExchangeDataAlg::CreateExportFile(const std::string& file) {
    CreateFileAt(file, file);
}

void CExchangeDataAlg::CreateFileAt(const std::string& file, const std::string& shown) {
    Notify(1, shown, kTotal);
    // Checked before the database is touched, so a stop at this point leaves no new file behind.
    if (m_Abort) Except::RaiseError("Выполнение экспорта прервано по команде пользователя", "", -1);
    ReadAdminLogin();
    try {
        m_ExportDB.reset();
        m_CreatedFile.clear();
        m_ExportDB = std::make_unique<DB::CDatabase>(file);
        m_ExportDB->SetUser(m_AdminUser);
        m_ExportDB->SetPassword(m_AdminPassword);
        TIBDatabase* db = m_ExportDB->Database();
        db->SQLDialect = 3;
        db->ForcedWrites = m_ForcedWrites;
        db->Params = {"user_name=" + m_AdminUser, "password=" + m_AdminPassword};
        db->CreateDatabase();
        // Set only after CreateDatabase succeeds. If that call fails because the name is taken,
        // the cleanup finds no created file and leaves the existing one alone.
        m_CreatedFile = file;
        HoldFile(file);
        std::string statement;
        for (const char* c = kCreationScript; *c; ++c) {
            statement += *c;
            if (*c == ';') {
                ExecuteSQLString(statement);
                statement.clear();
            }
        }
        // Leaves the new database detached; Export connects to it again before copying rows.
        db->Close();
    } catch (const EIBError& e) {
        Log::WriteToLog("CreateExportFile error: %s (%d)", e.Message().c_str(), e.IBErrorCode());
        // A half-made file would look like an export to whoever finds it.
        RemoveCreatedFile();
        SystemHelper::SkipNextTrap();
        Except::RaiseError("Ошибка при создании файла для экспорта", e.Message(), -1);
    }
}

// Each statement is committed on its own, because Firebird makes a new table usable for later
// statements only after the commit.
void CExchangeDataAlg::ExecuteSQLString(const std::string& statement) {
    TIBTransaction transaction(m_ExportDB->Database());
    TIBSQL sql(&transaction);
    transaction.StartTransaction();
    // Must precede SetSQL: otherwise a colon in the script would be taken for the start of a
    // parameter.
    sql.ParamCheck = false;
    sql.SetSQL(statement);
    sql.ExecQuery();
    transaction.Commit();
}

void CExchangeDataAlg::RemoveCreatedFile() {
    if (m_CreatedFile.empty()) return;
    const std::string file = m_CreatedFile;
    // Cleared before the attempt, so a second call during the same failure returns at once.
    m_CreatedFile.clear();
    struct CRelease {
        CExchangeDataAlg* self;
        // Releases the lock on every way out, after the drop or removal has been tried, so another
        // export cannot take the file for a stale one meanwhile.
        ~CRelease() { self->ReleaseFile(); }
    } release{this};
    try {
        if (m_ExportDB) {
            TIBDatabase* db = m_ExportDB->Database();
            // Dropping needs an attachment, and the database may be detached by now, after
            // CreateFileAt closed it or Export disconnected.
            if (!db->Connected()) {
                db->Params = {"user_name=" + m_AdminUser, "password=" + m_AdminPassword};
                db->Open();
            }
            db->DropDatabase();
            m_ExportDB.reset();
            return;
        }
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s: %s", "CExchangeDataAlg::RemoveCreatedFile", file.c_str(),
                        Except::LogText(e.what()).c_str());
    }
    // The engine could not drop it (another attachment, a lost link): remove the file itself.
    try {
        m_ExportDB.reset();
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", "CExchangeDataAlg::RemoveCreatedFile", Except::LogText(e.what()).c_str());
    }
    std::error_code ec;
    // The error_code form does not throw, and a file that is already gone is not an error.
    std::filesystem::remove(file, ec);
    if (ec)
        Log::WriteToLog("[%s][E]: cannot remove %s: %s", "CExchangeDataAlg::RemoveCreatedFile", file.c_str(),
                        ec.message().c_str());
}

// An empty list selects no cars, not all of them. AllCars is recognised only as the first element.
// Cars 3 and 7 give " ids in ( 3, 7 ) ".
std::string CExchangeDataAlg::CarsRestrictions(const CExportParams& params) {
    if (params.Cars.empty()) return " 1 = 0 ";
    if (params.Cars.front() == AllCars) return " 1 = 1 ";
    std::string text = " ids in ( ";
    bool first = true;
    for (int id : params.Cars) {
        if (!first) text += ", ";
        first = false;
        text += std::to_string(id);
    }
    return text + " ) ";
}

void CExchangeDataAlg::ExportCars() {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr read = connection->ReadTransaction();
    TIBSQL source(read->IBTransaction());
    source.SetSQL(std::string(" select") + kCarColumns + "  from Cars  where     " + CarsRestrictions(m_Params) +
                  " order by Name ");
    // Every row goes in this one transaction: an error or a stop rolls all of them back.
    DB::COuterTransaction target(m_ExportDB.get(), nullptr);
    target.Start();
    SaveQuery(&source, "CARS", read.get(), &target, kCars);
    target.Commit();
    source.Close();
    read->Commit();
}

// Matches fields to parameters by position, so the insert must list its parameters in the order of
// the select, as SaveQuery builds it.
void CExchangeDataAlg::CopyRowValues(TIBSQL& source, TIBSQL& target) {
    const int count = source.FieldCount();
    for (int i = 0; i < count; ++i) {
        TIBXSQLVAR& from = source.Fields(i);
        TIBXSQLVAR& to = target.Params(i);
        if (from.IsNull()) {
            // The same insert statement serves all rows, so a null must clear the parameter or the
            // previous row's value would be written again.
            to.Clear();
            continue;
        }
        switch (from.SQLType()) {
            // A NUMERIC holding 12.34 is stored as the integer 1234 with scale -2, so the bare
            // integer would lose the decimal point.
            case kSqlShort:
            case kSqlLong:
            case kSqlInt64:
                // A scaled number travels as its digits, which the server converts exactly.
                if (from.SQLScale() != 0)
                    to.SetAsString(from.AsString());
                else
                    to.SetAsInt64(from.AsInt64());
                break;
            case kSqlFloat:
            case kSqlDouble:
                to.SetAsDouble(from.AsDouble());
                break;
            case kSqlTimestamp:
                to.SetAsDateTime(from.AsDateTime());
                break;
            case kSqlDate:
                to.SetAsDate(from.AsDateTime());
                break;
            case kSqlTime:
                to.SetAsTime(from.AsDateTime());
                break;
            case kSqlBoolean:
                to.SetAsBoolean(from.AsBoolean());
                break;
            case kSqlBlob:
                to.SetAsBlob(from.AsBlob());
                break;
            case kSqlVarying:
            case kSqlText:
            default:
                to.SetAsString(from.AsString());
                break;
        }
    }
}

// Recursion follows the data: a car leads to its parameters, devices and sessions, a device to its
// parameters and fuel ratios, a session to its points and events. All levels share the two
// transactions, so one error at any depth undoes the whole copy.
void CExchangeDataAlg::SaveQuery(TIBSQL* source, const std::string& table, DB::CTransaction* sourceTransaction,
                                 DB::CTransaction* targetTransaction, const int kind) {
    // The query has not run yet, so this call passes perRow as false and no field of the row is
    // read.
    SendNotify(kind, source, false);
    source->ExecQuery();
    if (source->Eof()) return;

    // Columns A and B give "A, B" for the names and ":A, :B" for the values, so the insert follows
    // the select without a list of its own.
    std::string names, values;
    const int count = source->FieldCount();
    for (int i = 0; i < count; ++i) {
        const std::string& name = source->Fields(i).Name();
        names += (i ? ", " : "") + name;
        values += (i ? ", :" : ":") + name;
    }
    TIBSQL insert(targetTransaction->IBTransaction());
    insert.SetSQL("INSERT INTO " + table + " ( " + names + " ) VALUES ( " + values + ");");

    for (; !source->Eof(); source->Next()) {
        insert.Prepare();
        CopyRowValues(*source, insert);
        // Comes before the insert, so a stop requested here is raised before this row is written.
        SendNotify(kind, source, true);
        insert.ExecQuery();
        // Children are copied after their parent row is in, and before source moves on, because
        // their queries take the key from its current row.
        switch (kind) {
            case kCars:
                PrepareExportDetail(sourceTransaction, targetTransaction, source, "CarParams", "CarId", kCarParams);
                PrepareExportDetail(sourceTransaction, targetTransaction, source, "Devices", "CarId", kDevices);
                ExportSessions(sourceTransaction, targetTransaction, source);
                break;
            case kDevices:
                PrepareExportDetail(sourceTransaction, targetTransaction, source, "DeviceParams", "DeviceId",
                                    kDeviceParams);
                PrepareExportDetail(sourceTransaction, targetTransaction, source, "FuelRatios", "DeviceId",
                                    kFuelRatios);
                break;
            case kSessions:
                ExportDeviceData(sourceTransaction, targetTransaction, source);
                ExportCarEvents(sourceTransaction, targetTransaction, source);
                break;
            default:
                break;
        }
    }
}

// The table and key column become part of the SQL text, so pass fixed names only. The master must
// stand on a row whose select included IDs.
void CExchangeDataAlg::PrepareExportDetail(DB::CTransaction* sourceTransaction, DB::CTransaction* targetTransaction,
                                           TIBSQL* master, const std::string& table, const std::string& keyColumn,
                                           const int kind) {
    ConvertDatabaseError("PrepareExportDetail", "Ошибка при экспорте таблицы " + table, [&] {
        TIBSQL detail(sourceTransaction->IBTransaction());
        detail.SetSQL(std::string("select") + DetailColumns(table) + "from " + table + " where " + keyColumn +
                      " = :Param");
        detail.ParamByName("Param").SetAsInteger(master->FieldByName("IDs").AsInteger());
        SaveQuery(&detail, table, sourceTransaction, targetTransaction, kind);
    });
}

// Selects sessions that overlap the period, not just those inside it. For a period from day 10 to
// day 20, a session from day 5 to 12 is taken and one from day 21 to 25 is not. The session row is
// copied with its full dates, while its points are cut to the period.
void CExchangeDataAlg::ExportSessions(DB::CTransaction* sourceTransaction, DB::CTransaction* targetTransaction,
                                      TIBSQL* car) {
    ConvertDatabaseError("ExportSessions", "Ошибка при экспорте списка сессий ", [&] {
        TIBSQL sessions(sourceTransaction->IBTransaction());
        sessions.SetSQL(std::string("select") + kSessionColumns +
                        "from datasessions               where carid = :carid         and           lastdate  >= "
                        ":FromDate and           firstdate <= :ToDate       order by firstdate                   ");
        sessions.ParamByName("carid").SetAsInteger(car->FieldByName("IDs").AsInteger());
        sessions.ParamByName("FromDate").SetAsDateTime(m_Params.From);
        sessions.ParamByName("ToDate").SetAsDateTime(m_Params.To);
        SaveQuery(&sessions, "DataSessions", sourceTransaction, targetTransaction, kSessions);
    });
}

// Archived or not, the points land in the file's DeviceData table. A filled ArcTime is what marks
// the session as archived.
void CExchangeDataAlg::ExportDeviceData(DB::CTransaction* sourceTransaction, DB::CTransaction* targetTransaction,
                                        TIBSQL* series) {
    ConvertDatabaseError("ExportDeviceData", "Ошибка при экспорте списка данных ", [&] {
        // A stored series' points where the readers find them: the archive while it is archived.
        const std::string table = Device::PointTables(series->FieldByName("CarId").AsInteger(),
                                                      series->FieldByName("IDs").AsInteger(),
                                                      !series->FieldByName("ArcTime").IsNull())
                                      .front();
        TIBSQL points(sourceTransaction->IBTransaction());
        // "between" includes both ends, so a point measured exactly at From or To is exported.
        points.SetSQL(std::string("select") + kPointColumns + "from " + table +
                      "                      where sessionid = :sessionid                  and measuretime between "
                      ":FromDate and :ToDate ");
        points.ParamByName("sessionid").SetAsInteger(series->FieldByName("IDs").AsInteger());
        points.ParamByName("FromDate").SetAsDateTime(m_Params.From);
        points.ParamByName("ToDate").SetAsDateTime(m_Params.To);
        SaveQuery(&points, "DeviceData", sourceTransaction, targetTransaction, kDeviceData);
    });
}

// Events are found through their session, so one that refers to no exported session does not reach
// the file.
void CExchangeDataAlg::ExportCarEvents(DB::CTransaction* sourceTransaction, DB::CTransaction* targetTransaction,
                                       TIBSQL* series) {
    ConvertDatabaseError("ExportCarEvents", "Ошибка при экспорте событий ", [&] {
        TIBSQL events(sourceTransaction->IBTransaction());
        events.SetSQL(std::string("select") + kEventColumns +
                      "from carevents where sessionid = :sessionid and eventdate between :FromDate and :ToDate ");
        events.ParamByName("sessionid").SetAsInteger(series->FieldByName("IDs").AsInteger());
        events.ParamByName("FromDate").SetAsDateTime(m_Params.From);
        events.ParamByName("ToDate").SetAsDateTime(m_Params.To);
        SaveQuery(&events, "CarEvents", sourceTransaction, targetTransaction, kCarEvents);
    });
}

// Positions can step back, because the copy is nested: one session reports 8, then 10 for its
// points and 9 for its events, and the next car starts again at 3.
void CExchangeDataAlg::SendNotify(const int kind, TIBSQL* source, const bool perRow) {
    std::string text;
    int position = 0;
    switch (kind) {
        case kCars:
            position = perRow ? 3 : 2;
            // Fields are read only for perRow calls, since before the query has run there is no
            // current row.
            if (perRow) text = source->FieldByName("Name").AsString();
            break;
        case kCarParams:
            position = 4;
            break;
        case kDevices:
            position = 5;
            break;
        case kDeviceParams:
            position = 6;
            break;
        case kFuelRatios:
            position = 7;
            break;
        case kSessions:
            position = 8;
            if (perRow)
                text = ShortDateTime(TimeOrZero(source, "FirstDate")) + " - " +
                       ShortDateTime(TimeOrZero(source, "LastDate"));
            break;
        case kDeviceData:
            position = 10;
            break;
        case kCarEvents:
            position = 9;
            break;
        default:
            break;
    }
    Notify(position, text, kTotal);
    // The observer may have set the flag during the Notify call above. The exception unwinds all
    // nested copies up to Export, which removes the unfinished file.
    if (m_Abort) {
        SystemHelper::SkipNextTrap();
        Except::RaiseError("Экспорт прерван по команде пользователя!", "", -1);
    }
}

}  // namespace Alg
