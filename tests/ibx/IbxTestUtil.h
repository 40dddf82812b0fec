/*
 * Creates a throwaway database whose table T has columns of many SQL types, opens connections to
 * it, and supplies ready transaction params and a date conversion. The constructor makes the file
 * over a short-lived connection of its own, and the destructor deletes the whole folder, so
 * connections from Open should be released before the object goes.
 */
#pragma once
// Small helpers of the client-layer tests: a fresh embedded database in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/TestDatabase.h"

namespace IbxTest {

// A database file in its own folder with table T, removed at the end.
class CScratchDatabase {
public:
    // The path is built from m_folder, so m_folder must stay declared before m_path: members are
    // initialised in order of declaration.
    CScratchDatabase() : m_folder(::Test::MakeTempFolder("torvel-ibx")), m_path(m_folder + "/test.fdb") {
        // A destructor does not run for an object whose constructor threw, so the folder has to be
        // removed here before the error is passed on.
        try {
            TIBDatabase db;
            db.DatabaseName = m_path;
            db.Params = {"user_name=SYSDBA"};
            db.ForcedWrites = false;
            db.CreateDatabase();
            TIBTransaction tr(&db);
            tr.StartTransaction();
            tr.ExecuteImmediate(
                "create table T (ID integer not null primary key, S varchar(100), C char(10), "
                "TS timestamp, D date, TM time, B blob sub_type text, BIN blob sub_type binary, "
                "I32 integer, I64 bigint, DBL double precision, N numeric(15,4), BOOL boolean)");
            tr.Commit();
        } catch (...) {
            std::error_code ec;
            std::filesystem::remove_all(m_folder, ec);
            throw;
        }
    }
    ~CScratchDatabase() {
        // With an error code, remove_all reports a failed delete there and does not throw it out
        // of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    const std::string& Path() const { return m_path; }
    const std::string& Folder() const { return m_folder; }

    // Each call makes a separate connection, owned by the caller.
    std::unique_ptr<TIBDatabase> Open() const {
        auto db = std::make_unique<TIBDatabase>();
        db->DatabaseName = m_path;
        db->Params = {"user_name=SYSDBA"};
        db->Open();
        return db;
    }

private:
    std::string m_folder;
    std::string m_path;
};

inline const std::vector<std::string> kWrite = {"write", "read_committed", "rec_version", "wait"};
inline const std::vector<std::string> kRead = {"read", "read_committed", "rec_version", "nowait"};

// System::TDateTime of a civil date and time.
inline double DateTimeOf(int y, unsigned m, unsigned d, int hh = 0, int nn = 0, int ss = 0, int ms = 0) {
    using namespace std::chrono;
    // Day zero is 30 December 1899, so 1 January 1900 gives 2.
    const auto days = sys_days(year(y) / month(m) / day(d)) - sys_days(year(1899) / December / day(30));
    // The time becomes a fraction of a day: noon is 43200 / 86400 = 0.5, so 1 January 2000 12:00
    // gives 36526.5.
    return static_cast<double>(days.count()) + ((hh * 60 + nn) * 60 + ss + ms / 1000.0) / 86400.0;
}

}  // namespace IbxTest
