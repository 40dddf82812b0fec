#pragma once
// Alg::CExchangeDataAlg: exports chosen cars with their settings, trackers, calibration tables
// and the series, points and events of a period into a new, self-contained database file
// that another installation can read. The file gets a fixed schema of its own (its version
// generators EXPORT_VERSION and DBVersion say which), then every row is copied in one
// transaction, column by column with typed values, so NULLs and large objects arrive as
// stored. A failure or the user's stop leaves no file behind; a file that existed before is
// never touched. A local file is built under "<file>.part" beside it and takes its name only
// once complete, so that a killed export never leaves an empty export at the name; the next
// export of that name removes the part files no running export holds.
//
// Thread: runs on the calling thread and reads the main database through that thread's
// pooled connection; the observer is called on the same thread.
#include "calccore/CalcCoreApi.h"
#include "platform/system/DateTime.h"

#include <list>
#include <memory>
#include <string>

class TIBSQL;

namespace DB {
class CDatabase;
class CTransaction;
}  // namespace DB

namespace Alg {

class IImportObserver;

class CALCCORE_API CExchangeDataAlg {
public:
    struct CExportParams {
        // Cars in the dialog's order; a first element AllCars exports every car, an empty
        // list none.
        std::list<int> Cars;
        System::TDateTime From;
        System::TDateTime To;
    };
    static constexpr int AllCars = -999;

    CExchangeDataAlg();
    ~CExchangeDataAlg();
    CExchangeDataAlg(const CExchangeDataAlg&) = delete;
    CExchangeDataAlg& operator=(const CExchangeDataAlg&) = delete;

    // The administrator account that creates and opens the file. Unless set, it is read at
    // the export from Torvel.ini, section "Export", keys "AdminUser" (default "SYSDBA") and
    // "AdminPassword" (default empty: the embedded engine checks no password).
    void SetAdminLogin(const std::string& user, const std::string& password);
    // Whether the file is created with forced writes (synchronous page writes); on unless a
    // test turns it off for speed.
    void SetForcedWrites(bool value) { m_ForcedWrites = value; }

    // Creates `file` (it must not exist) and copies the chosen rows into it. Failures and the
    // user's stop arrive as exceptions (System::Exception, or the client's EIBError for the
    // cars themselves) after the observer's "Ошибка при вставке" step. observer: not null,
    // not owned.
    void Export(const CExportParams& params, const std::string& file, IImportObserver* observer);
    // Creates the file and runs the schema script; leaves the file closed. Raises
    // "Ошибка при создании файла для экспорта" (and removes what it created) on a database error.
    void CreateExportFile(const std::string& file);
    // One statement on the export file in a transaction of its own.
    void ExecuteSQLString(const std::string& statement);

    // " 1 = 0 " without cars, " 1 = 1 " for AllCars, else " ids in ( 3, 5 ) ".
    static std::string CarsRestrictions(const CExportParams& params);
    // The schema script of the export file: statements ended by ";".
    static const char* CreationScript();
    // Sets every parameter of `target` from the column of the same position of the source's
    // current row, by its type: NULL stays NULL, BLOBs keep their bytes, times their
    // milliseconds, scaled numbers their digits.
    static void CopyRowValues(TIBSQL& source, TIBSQL& target);

private:
    void ExportCars();
    void SaveQuery(TIBSQL* source, const std::string& table, DB::CTransaction* sourceTransaction,
                   DB::CTransaction* targetTransaction, const int kind);
    void PrepareExportDetail(DB::CTransaction* sourceTransaction, DB::CTransaction* targetTransaction, TIBSQL* master,
                             const std::string& table, const std::string& keyColumn, const int kind);
    void ExportSessions(DB::CTransaction* sourceTransaction, DB::CTransaction* targetTransaction, TIBSQL* car);
    void ExportDeviceData(DB::CTransaction* sourceTransaction, DB::CTransaction* targetTransaction, TIBSQL* series);
    void ExportCarEvents(DB::CTransaction* sourceTransaction, DB::CTransaction* targetTransaction, TIBSQL* series);
    void SendNotify(const int kind, TIBSQL* source, const bool perRow);
    void Notify(int position, const std::string& step, int total);
    void ReadAdminLogin();
    // Creates the database at `path`, showing `shown` as the step.
    void CreateFileAt(const std::string& path, const std::string& shown);
    // The finished local file takes the target's name (never replacing a file there).
    void PublishFile(const std::string& work, const std::string& file);
    // Drops the file this object created, after a failure.
    void RemoveCreatedFile();
    // Marks the file as in work by this export until ReleaseFile.
    void HoldFile(const std::string& file);
    void ReleaseFile();

    IImportObserver* m_Observer = nullptr;
    std::unique_ptr<DB::CDatabase> m_ExportDB;
    CExportParams m_Params;
    bool m_Abort = false;
    std::string m_AdminUser;
    std::string m_AdminPassword;
    bool m_LoginSet = false;
    bool m_ForcedWrites = true;
    std::string m_CreatedFile;  // the file this object created, empty when none
    int m_FileLock = -1;        // descriptor holding the lock of HoldFile
};

}  // namespace Alg
