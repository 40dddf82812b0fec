#pragma once
// Report::CReportMgr: the report catalogue (a domain list over table Reports) and the running
// of report modules. Execute lives in torvel_reporthost_widgets (it opens windows); the
// catalogue, the module map and unloading need no widgets, so PlugDeploy links only this.
#include "foundation/Domain/DomainsList.h"
#include "station/reporthost/Report.h"

#include <map>
#include <string>
#include <vector>

class TfrmReportContainer;

namespace Report {

class IReportObserver {
public:
    // The container is closing: the module loaded for it may go.
    virtual void OnCloseReport(TfrmReportContainer* container) = 0;

protected:
    ~IReportObserver() = default;
};

// The module path: folder, '/', and the part of name after its last '/' or '\'.
std::string ReportFileName(const std::string& folder, const CReport& report);

// The reports folder of the ini value Reports/ReportDir; a relative folder counts from the
// program's own folder (not the current directory).
std::string ReportsFolder();

// Posts a close to the container (a TfrmReportContainer*) through the event queue.
extern "C" void CloseContainerCallback(void* container);

class CReportMgr : public Domain::CDomainsList<CReport>, public IReportObserver {
public:
    CReportMgr();
    ~CReportMgr() override;

    void InsertToDB(CReport* report) override;
    void RemoveFromDB(const CReport& report) override;
    void UpdateDB(const CReport& report) override;
    void RefreshFromDB() override;

    // Runs the report (see ReportExecute.cpp in the widgets library). Raises
    // System::Exception "Не могу получить информацию об отчёте\r" for an unknown id.
    void Execute(int reportId, bool synchronous, void* data);

    void OnCloseReport(TfrmReportContainer* container) override;
    // Frees every module in the map. Containers still open first lose what the modules put on
    // them (and their link to this manager), so no module code runs after its unloading.
    void UnloadAll();
    // Set by the widgets library: frees a container's module controls and detaches it.
    using TContainerReleaser = void (*)(TfrmReportContainer* container);
    static void SetContainerReleaser(TContainerReleaser releaser);
    // Containers whose module is still loaded (tests, diagnostics).
    size_t LoadedCount() const { return m_Modules.size(); }

    // PlugDeploy's catalogue work (tools/plugdeploy). InstallReport logs and returns false on
    // failure instead of raising; UninstallReport returns false when no row has that name.
    bool InstallReport(const std::string& file, std::string* error = nullptr);
    bool UninstallReport(const std::string& name);
    void ReadReportModule(const std::string& file, CReport* report, std::vector<char>* bytes);

protected:
    // The catalogue row, loading a catalogue that is not loaded yet; false when unknown.
    bool FindReport(int reportId, CReport* report);
    void AddModule(TfrmReportContainer* container, void* handle) { m_Modules[container] = handle; }

private:
    std::map<TfrmReportContainer*, void*> m_Modules;
};

}  // namespace Report
