// Running report modules: Report::CReportMgr::Execute and the container's close callback.
#include "foundation/Except/Exception.h"
#include "foundation/Helper/OutsideReportBuild.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/Log/Log.h"
#include "foundation/Trap/Trap.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "station/reporthost/ReportInterface.h"
#include "station/reporthost/ReportMgr.h"
#include "station/reporthost/widgets/f_ReportContainer.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

#include <dlfcn.h>

// C linkage and default visibility let separately loaded code find this function by its plain
// name.
extern "C" __attribute__((visibility("default"))) Helper::IMessagePrompt* Torvel_HostMessagePrompt() {
    return &Helper::MessagePrompt();
}

extern "C" __attribute__((visibility("default"))) bool Torvel_HostErrorBox(const char* text, QWidget* parent) {
    return Helper::ShowErrorBox(text, parent);
}

namespace Report {

extern "C" void CloseContainerCallback(void* container) {
    // The pointer must be the TfrmReportContainer* that Execute put in the parameters, as a cast
    // back from void* adjusts nothing.
    auto* target = static_cast<TfrmReportContainer*>(container);
    // Queued: the window closes after the module's current code has returned.
    Helper::PostOutsideReportBuild(target, [target] { target->CloseWindow(); });
}

namespace {

void* LoadModule(const std::string& path) {
    // RTLD_NOW makes an unresolved symbol fail here, not in the middle of a run; RTLD_LOCAL keeps
    // the module's symbols from resolving those of modules loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read before any other dl call, which could replace the message; it may be null, which %s
        // must not get.
        const char* error = dlerror();
        Log::WriteToLog("[ReportMgr][E]: Не могу загрузить файл отчёта %s (LastError: %s)", path.c_str(),
                        error ? error : "");
    }
    return handle;
}

}  // namespace

void CReportMgr::Execute(int reportId, bool synchronous, void* data) {
    try {
        CReport report;
        if (!FindReport(reportId, &report)) {
            SystemHelper::SkipNextTrap();
            Except::RaiseError("Не могу получить информацию об отчёте", std::string(), -1);
        }
        const std::string path = ReportFileName(ReportsFolder(), report);
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        QScreen* screen = QGuiApplication::primaryScreen();

        if (synchronous) {
            // This handle stays local and never enters the module map, so this branch unloads it
            // itself, even when the module lacks the entry point.
            void* handle = LoadModule(path);
            if (!handle) return;
            if (auto run = reinterpret_cast<TExecuteReport>(dlsym(handle, kExecuteReportName))) {
                Log::WriteToLog("%s, %d", "CReportMgr::Execute", 516);
                // With no container there is no panel, window handle or close callback to pass.
                CExecuteReportParams params{app, screen, nullptr, 0, nullptr, nullptr, data};
                // Ends with this block, before the deferred deletions and the unloading.
                SystemHelper::CForegroundScope onTheStack;
                run(&params);
            }
            // What the module left for deferred deletion goes before its code does.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            dlclose(handle);
            return;
        }

        // Set before the container exists, so that UnloadAll can detach it from this manager. A
        // lambda without captures converts to the plain function pointer the setter takes.
        SetContainerReleaser([](TfrmReportContainer* container) { container->ReleaseModule(); });
        // Has no owner and deletes itself on close; this manager is its observer and hears of the
        // close through OnCloseReport.
        auto* container = new TfrmReportContainer(nullptr, this);
        container->ShowContainer();
        void* handle = LoadModule(path);
        // Recorded before the module runs, and also when loading failed and the handle is null.
        AddModule(container, handle);
        auto run = handle ? reinterpret_cast<TExecuteReport>(dlsym(handle, kExecuteReportName)) : nullptr;
        // The container stays open with its caption on the panel until it is closed.
        if (!run) return;
        container->setWindowTitle(QString::fromStdString(report.Name()));
        QCoreApplication::processEvents();
        CExecuteReportParams params{app,
                                    screen,
                                    container->Panel1,
                                    static_cast<std::uintptr_t>(container->effectiveWinId()),
                                    &CloseContainerCallback,
                                    container,
                                    data};
        // The program's close waits for the module's run (its dialogs, its build) to return.
        SystemHelper::CForegroundScope onTheStack;
        run(&params);
    } catch (...) {
        // Records the trap for either mode, then lets the caller have the same exception.
        SystemHelper::WriteTrap("CReportMgr::Execute");
        throw;
    }
}

}  // namespace Report
