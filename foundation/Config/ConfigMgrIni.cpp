// The manager's ini-backed settings: read from and written to the local ini file on every
// call, so a value written by another program is seen at the next call.
#include "foundation/Config/ConfigMgr.h"

#include "foundation/Customs/Customs.h"

namespace Config {

namespace {

// Section names are part of the stored format: after a rename the reads below would miss the
// values already in users' ini files and return the defaults.
const char* const kHistory = "History";
const char* const kRefresh = "Refresh";
const char* const kReports = "Reports";
const char* const kBackup = "Backup";

}  // namespace

// Chosen afresh on each call: the object given to the constructor if there was one, else the
// module's own instance, which is therefore not touched while a test's object is in use.
Customs::CCustoms& CConfigMgr::Ini() {
    return m_Customs ? *m_Customs : Customs::CCustoms::Instance();
}

Customs::CDBCustoms CConfigMgr::DBCustoms() {
    return Ini().DBCustoms();
}

void CConfigMgr::SetDBCustoms(const Customs::CDBCustoms& customs) {
    {
        // The write and the pending flag share one hold of the lock. The inner block ends before
        // NotifyChanged because observers are called outside the lock and may call the manager
        // again.
        SystemHelper::CCSGuard guard(m_Lock);
        Ini().SetDBCustoms(customs);
        m_ChangePending = true;
    }
    NotifyChanged();
}

// The key's spelling must stay the same here and in SetViewDays, or the reader would no longer
// find what the writer stored.
int CConfigMgr::ViewDays() {
    return Ini().ReadInteger(kHistory, "ViewDaies", 40);
}

void CConfigMgr::SetViewDays(int days) {
    Ini().WriteInteger(kHistory, "ViewDaies", days);
    // Marked after the write, so that an observer which re-reads the setting at once gets the new
    // number.
    MarkChanged();
}

int CConfigMgr::RefreshPeriod() {
    return Ini().ReadInteger(kRefresh, "RefreshPeriod", 0);
}

void CConfigMgr::SetRefreshPeriod(int seconds) {
    Ini().WriteInteger(kRefresh, "RefreshPeriod", seconds);
    MarkChanged();
}

int CConfigMgr::LastChangesValidTime() {
    return Ini().ReadInteger(kRefresh, "LastChangesValidTime", 250);
}

int CConfigMgr::AutoUpdateClient() {
    return Ini().ReadInteger(kRefresh, "AutoUpdateClient", 5);
}

std::string CConfigMgr::ReportDir() {
    return Ini().ReadString(kReports, "ReportDir", "Reports");
}

// Flags are integers in the file and any nonzero number counts as true. With no stored values the
// result has copying off, CopyToDB on and RemoveAfterDays at 90.
CBackupParams CConfigMgr::BackupParams() {
    Customs::CCustoms& ini = Ini();
    CBackupParams p;
    p.BackupDir = ini.ReadString(kBackup, "BackupDir", "");
    p.MakeCopy = ini.ReadInteger(kBackup, "MakeCopy", 0) != 0;
    p.RemoveAfter = ini.ReadInteger(kBackup, "RemoveAfter", 0) != 0;
    p.IgnoreErrors = ini.ReadInteger(kBackup, "IgnoreErrors", 0) != 0;
    p.CopyToDB = ini.ReadInteger(kBackup, "CopyToDB", 1) != 0;
    p.RemoveAfterDays = ini.ReadInteger(kBackup, "RemoveAfterDays", 90);
    return p;
}

// Writes flags as 1 or 0, which the nonzero test in BackupParams reads back unchanged. Keys must
// match the ones used there.
void CConfigMgr::SetBackupParams(const CBackupParams& params) {
    Customs::CCustoms& ini = Ini();
    ini.WriteString(kBackup, "BackupDir", params.BackupDir);
    ini.WriteInteger(kBackup, "MakeCopy", params.MakeCopy ? 1 : 0);
    ini.WriteInteger(kBackup, "RemoveAfter", params.RemoveAfter ? 1 : 0);
    ini.WriteInteger(kBackup, "IgnoreErrors", params.IgnoreErrors ? 1 : 0);
    ini.WriteInteger(kBackup, "CopyToDB", params.CopyToDB ? 1 : 0);
    ini.WriteInteger(kBackup, "RemoveAfterDays", params.RemoveAfterDays);
}

}  // namespace Config
