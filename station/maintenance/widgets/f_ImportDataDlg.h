#pragma once
// TfrmImportDataDlg: imports device data files (handed in, picked, or every .tvk/.qvz file of a
// folder and its subfolders) or the data flash card on the UI thread, with a gauge, a break
// button and one journal entry (401) per imported file or card. A qvz file is a ZIP archive
// whose entries are unpacked into a private folder of the run and removed afterwards.
//
// Use: TfrmImportDataDlg dlg(owner); [dlg.SetFiles(files);] dlg.ExecuteFiles() / ExecuteDir() /
// ExecuteFlash(); then CarId() and SessionId(). Results: 1 done, 2 choice cancelled or an error
// stopped the import, 3 the user broke off. An error ends the run with one box; when the link to
// the database was lost, the box also says how many files were stored.
#include "calccore/import/ImportObserver.h"
#include "calccore/import/InputDataAlg.h"
#include "station/maintenance/ImportObserverAdapter.h"

#include <QDialog>

#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace Alg {
class CFlashLoaderAlg;
}
namespace DeviceFiles {
class IQuarantine;
}

class TfrmImportDataDlg : public QDialog {
    Q_OBJECT
public:
    enum { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

    explicit TfrmImportDataDlg(QWidget* owner = nullptr);
    ~TfrmImportDataDlg() override;

    void SetFiles(const std::list<std::string>& files);
    int ExecuteFiles();
    int ExecuteDir();
    int ExecuteFlash();
    // Picks files first when none were handed in; 2 when that choice is cancelled.
    int ShowModal();
    int CarId() const { return m_CarId; }
    int SessionId() const { return m_SessionId; }

    void OnImportNotify(int position, const std::string& step, int total, bool* abort);

    void FormActivate();
    void Timer1Timer();
    void btnBreakClick();
    void cbSaveFlashClick();

    // --- seams (tests and scripted runs) ---
    // Replace the open-file and folder dialogs: the chosen paths, empty when cancelled.
    void SetFileChooser(std::function<std::list<std::string>()> chooser) { m_ChooseFiles = std::move(chooser); }
    void SetFolderChooser(std::function<std::string(const std::string& preset)> chooser) {
        m_ChooseFolder = std::move(chooser);
    }
    // Milliseconds of a monotonic clock for the gauge throttle.
    void SetTickSource(std::function<unsigned()> ticks) { m_Ticks = std::move(ticks); }
    // Prepares the run's flash loader (candidate disks, temporary folder).
    void SetFlashSetup(std::function<void(Alg::CFlashLoaderAlg&)> setup) { m_FlashSetup = std::move(setup); }
    // Called after each file's import call, with its index (tests press the break button there).
    void SetAfterFile(std::function<void(int)> hook) { m_AfterFile = std::move(hook); }
    // Called after each entry the folder scan looked at.
    void SetScanHook(std::function<void()> hook) { m_ScanHook = std::move(hook); }
    // Called at each check for a break while archives are unpacked.
    void SetUnpackHook(std::function<void()> hook) { m_UnpackHook = std::move(hook); }
    // Where refused archives are kept (not owned; null: the default quarantine folder).
    void SetQuarantine(DeviceFiles::IQuarantine* quarantine) { m_Quarantine = quarantine; }
    // Bytes all archives of one run may unpack together (0: the default bound).
    void SetUnpackRunBound(std::uint64_t bytes) { m_UnpackRunBound = bytes; }
    // Archives left out of the run, with the reason the user was shown.
    const std::list<std::pair<std::string, std::string>>& RefusedArchives() const { return m_Refused; }

    const std::list<std::string>& Files() const { return m_Files; }
    const std::list<std::pair<std::string, bool>>& WorkFiles() const { return m_WorkFiles; }
    int ModalResult() const { return m_ModalResult; }
    int GaugeUpdates() const { return m_GaugeUpdates; }
    // Files the run has stored so far (each once its batch committed).
    int StoredFiles() const { return m_StoredFiles; }
    // Files of the run not loaded whole, their points lying in archived days: told in one box
    // before the dialog closes.
    const std::vector<Alg::CInputDataAlg::CUnloadedFile>& UnloadedFiles() const { return m_Unloaded; }

    QProgressBar* gSteps = nullptr;
    QFrame* pnlFilesStat = nullptr;
    QLabel* lblFilesStat = nullptr;
    QFrame* pnlControl = nullptr;
    QPushButton* btnBreak = nullptr;
    QCheckBox* cbSaveFlash = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    int RunModal();
    void FindFiles(const std::string& folder);
    void ExecuteImports();
    void PrepareFiles(const std::string& unpackFolder);
    void ImportFiles();
    void ImportFlash();
    // before + path + after in the status line, the path shortened to fit (Maint::FittedPathText).
    void ShowStat(const std::string& before, const std::string& path, const std::string& after = {});
    // The break was taken: the button and the gauge say so before the run has wound down.
    void ShowStopping();
    // The text of the box for an error that ended the run.
    std::string ErrorText(const std::exception& e) const;
    void Journal(int carId, const std::string& what);
    static std::string CarName(int carId);
    unsigned Ticks() const;

    Alg::CImportObserverAdapter<TfrmImportDataDlg> m_Observer;
    Alg::CFlashLoaderAlg* m_FlashLoader = nullptr;
    int m_Result = 0;
    std::list<std::string> m_Files;
    std::list<std::pair<std::string, bool>> m_WorkFiles;
    bool m_FromDir = false;
    std::string m_Dir;
    bool m_NeedActivate = false;
    unsigned m_LastTick = 0;
    int m_LastPercent = 0;
    unsigned m_LastPump = 0;  // ticks of the last message pump of a progress step
    int m_PendingPosition = 0;
    int m_PendingTotal = -1;
    bool m_FromFlash = false;
    int m_CarId = 0;
    int m_SessionId = 0;

    int m_ModalResult = 0;
    bool m_Running = false;
    int m_GaugeUpdates = 0;
    int m_StoredFiles = 0;
    std::vector<Alg::CInputDataAlg::CUnloadedFile> m_Unloaded;
    int m_FullHeight = 0;
    std::function<std::list<std::string>()> m_ChooseFiles;
    std::function<std::string(const std::string&)> m_ChooseFolder;
    std::function<unsigned()> m_Ticks;
    std::function<void(Alg::CFlashLoaderAlg&)> m_FlashSetup;
    std::function<void(int)> m_AfterFile;
    std::function<void()> m_ScanHook;
    std::function<void()> m_UnpackHook;
    DeviceFiles::IQuarantine* m_Quarantine = nullptr;
    std::uint64_t m_UnpackRunBound = 0;
    std::list<std::pair<std::string, std::string>> m_Refused;
};
