/*
 * Keeps the report catalogue in the Reports table and in a list in memory, and tracks the loaded
 * module behind each report window. RefreshFromDB fills the list and FindReport reads it, loading
 * it first if needed. m_Modules maps a container to its library handle; closing one report or
 * unloading all of them ends with dlclose on that handle.
 */
#include "station/reporthost/ReportMgr.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/Text.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ExePath.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

#include <dlfcn.h>

#include <filesystem>

namespace Report {

// Only the part after the last slash or backslash is used, so any folders in the catalogue name
// are dropped: "old\list/cars" in folder "/opt/reports" gives "/opt/reports/cars.rpl".
std::string ReportFileName(const std::string& folder, const CReport& report) {
    const std::string name = report.Name();
    const auto cut = name.find_last_of("/\\");
    const std::string file = cut == std::string::npos ? name : name.substr(cut + 1);
    return folder + "/" + file + ".rpl";
}

// A relative setting counts from the executable's folder, not the current directory. For an
// executable in "/opt/app", "../reports" becomes "/opt/reports"; the ".." is resolved as text,
// without looking at the disk.
std::string ReportsFolder() {
    std::filesystem::path folder = Config::CConfigMgr::Instance().ReportDir();
    if (folder.is_relative()) folder = std::filesystem::path(SystemHelper::ExecutableFolder()) / folder;
    return folder.lexically_normal().string();
}

CReportMgr::CReportMgr() = default;

CReportMgr::~CReportMgr() {
    UnloadAll();
}

// An id of -1 asks the generator for a new one; any other id, such as 508, is inserted as given.
// The id and version the database settled on are written back into report.
void CReportMgr::InsertToDB(CReport* report) {
    DB::InWrite("Ошибка при добавлении отчёта ", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        const bool fixedId = report->Id() != -1;
        sql.SetSQL(std::string(" insert into Reports( IDs, Name, Hint, Kind, IsInvisible, ModVersion ) values( ") +
                   (fixedId ? ":IDs" : "GEN_ID(ReportsIdGen, 1)") +
                   ", :Name, :Hint, :Kind, :IsInvisible, :ModVersion ) returning IDs, Version ");
        // The parameter exists only in the fixed-id form of the statement, so it is set under the
        // same condition.
        if (fixedId) sql.ParamByName("IDs").SetAsInteger(report->Id());
        sql.ParamByName("Name").SetAsString(Helper::ToAnsiString(report->Name(), 256));
        sql.ParamByName("Hint").SetAsString(Helper::ToAnsiString(report->Hint(), 256));
        sql.ParamByName("Kind").SetAsInteger(report->Kind());
        sql.ParamByName("IsInvisible").SetAsInteger(report->IsInvisible() ? 1 : 0);
        sql.ParamByName("ModVersion").SetAsString(Helper::ToAnsiString(report->ModVersion(), 256));
        sql.ExecQuery();
        report->SetId(sql.FieldByName("IDs").AsInteger());
        report->SetVersion(sql.FieldByName("Version").AsDateTime());
        sql.Close();
    });
    // The list read before the insert lacks the new row, so it is dropped.
    Clear();
}

void CReportMgr::RemoveFromDB(const CReport& report) {
    DB::InWrite("Ошибка при удалении отчёта ", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" delete from Reports where IDs = :IDs ");
        sql.ParamByName("IDs").SetAsInteger(report.Id());
        sql.ExecQuery();
    });
}

// The picture is not part of the statement, so the stored Icon stays as it was. The row is found
// by id, which therefore cannot be changed here.
void CReportMgr::UpdateDB(const CReport& report) {
    DB::InWrite("Ошибка при изменении отчёта ", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " update Reports set Name = :Name, Hint = :Hint, Kind = :Kind, ModVersion = :ModVersion, "
            " IsInvisible = :IsInvisible where IDs = :IDs ");
        sql.ParamByName("Name").SetAsString(Helper::ToAnsiString(report.Name(), 256));
        sql.ParamByName("Hint").SetAsString(Helper::ToAnsiString(report.Hint(), 256));
        sql.ParamByName("Kind").SetAsInteger(report.Kind());
        sql.ParamByName("ModVersion").SetAsString(Helper::ToAnsiString(report.ModVersion(), 256));
        sql.ParamByName("IsInvisible").SetAsInteger(report.IsInvisible() ? 1 : 0);
        sql.ParamByName("IDs").SetAsInteger(report.Id());
        sql.ExecQuery();
    });
    Clear();
}

void CReportMgr::RefreshFromDB() {
    // Rows are appended below, so without this a second refresh would list every report twice.
    Clear();
    DB::InRead("Ошибка при получении списка отчётов", [&](TIBTransaction* tr) {
        TIBQuery query(tr);
        query.SetSQL(
            " select IDs, Version, ModVersion, Name, Hint, Icon, Kind, IsInvisible from Reports order by Name ");
        query.Open();
        for (; !query.Eof(); query.Next()) {
            CReport report(query.FieldByName("IDs").AsInteger(), query.FieldByName("Version").AsDateTime(),
                           query.FieldByName("Name").AsString(), query.FieldByName("Hint").AsString());
            report.SetModVersion(query.FieldByName("ModVersion").AsString());
            report.SetInvisible(query.FieldByName("IsInvisible").AsInteger() != 0);
            report.SetIconData(query.FieldByName("Icon").AsBlob());
            report.SetKind(query.FieldByName("Kind").AsInteger());
            // Rows arrive sorted by name and are appended in that order.
            AppendItem(report);
        }
        query.Close();
    });
}

// Looks in memory first and reads the database only if the list has not been loaded, so an unknown
// id does not cause a query each time once it has. When the result is false, *report is left
// unchanged.
bool CReportMgr::FindReport(int reportId, CReport* report) {
    bool found = false;
    {
        // The item is copied out under the lock, so the caller's report does not depend on the
        // list afterwards. The block ends before Refresh, which runs without this guard.
        SystemHelper::CCSGuard guard(Lock());
        auto it = Find(reportId);
        if (it != ItemList().end()) {
            *report = *it;
            found = true;
        }
    }
    if (!found && !IsLoaded()) {
        Refresh();
        SystemHelper::CCSGuard guard(Lock());
        auto it = Find(reportId);
        if (it != ItemList().end()) {
            *report = *it;
            found = true;
        }
    }
    return found;
}

// A container that is not in the map is ignored, so a repeated call for the same one does not
// close its library twice.
void CReportMgr::OnCloseReport(TfrmReportContainer* container) {
    auto it = m_Modules.find(container);
    if (it == m_Modules.end()) return;
    if (it->second) dlclose(it->second);
    m_Modules.erase(it);
}

namespace {
CReportMgr::TContainerReleaser g_ReleaseContainer = nullptr;
}

// One releaser serves every manager, as the pointer is global to the process. Until it is set,
// UnloadAll closes the libraries without releasing containers.
void CReportMgr::SetContainerReleaser(TContainerReleaser releaser) {
    g_ReleaseContainer = releaser;
}

void CReportMgr::UnloadAll() {
    // Taken out first: releasing a container must not find itself in the map again.
    std::map<TfrmReportContainer*, void*> modules;
    modules.swap(m_Modules);
    for (auto& [container, handle] : modules) {
        // The container goes before its library: its report window may still run code from the
        // module, which must not be unmapped by then.
        if (g_ReleaseContainer) g_ReleaseContainer(container);
        if (handle) dlclose(handle);
    }
}

}  // namespace Report
