#pragma once
// Config::CBackupParams: the ini section "Backup": what happens to an imported data file.
#include <string>

namespace Config {

struct CBackupParams {
    std::string BackupDir;      // "BackupDir": folder of the copies
    bool MakeCopy = false;      // "MakeCopy": copy each imported file into BackupDir
    bool RemoveAfter = false;   // "RemoveAfter": delete the source file afterwards
    bool IgnoreErrors = false;  // "IgnoreErrors": a failed copy or delete is only logged
    bool CopyToDB = true;       // "CopyToDB": store the file in the database
    int RemoveAfterDays = 90;   // "RemoveAfterDays"
};

}  // namespace Config
