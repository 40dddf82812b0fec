#pragma once
// TfrmMDIReport: the base of every report window shown in a report container. It fills the
// container's panel (its owner and parent) and offers the prepared report's toolbar: open,
// save or export, print. There is no report designer, so "Редактировать" stays disabled.
// A closed window frees itself.
#include <QWidget>

#include <memory>

namespace Helper {
class CForegroundWork;
}
class QToolBar;
class QToolButton;
class TfrReport;
class TfrPreview;

class TfrmMDIReport : public QWidget {
public:
    explicit TfrmMDIReport(QWidget* owner);
    ~TfrmMDIReport() override;

    // Builds the report and shows it in the form's preview.
    virtual void ShowReport();
    // The form's report (frReport).
    virtual TfrReport* GetReport() = 0;

    void onEditReport();
    void btnOpenClick();
    void btnSaveClick();
    void btnPrintClick();
    void btnCloseClick();

    QToolBar* ToolBar1 = nullptr;
    QToolButton* tbEditReport = nullptr;
    QToolButton* btnOpen = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnClose = nullptr;

protected:
    // Held while the report computes: the busy cursor, the main window painted again where the
    // report's dialog was before the work keeps the event loop away, and the program's close
    // held off until the work has returned. Scopes inside one another leave it all to the
    // outermost.
    class CPreparing {
    public:
        explicit CPreparing(QWidget* form);
        ~CPreparing();
        CPreparing(const CPreparing&) = delete;
        CPreparing& operator=(const CPreparing&) = delete;

        // Between two steps of the module's own computation: the window system's events taken
        // as between the bands. False once the program's end has begun: the computation stops
        // there, and no page is prepared from it.
        static bool Step();

    private:
        bool m_Outermost;
        std::unique_ptr<Helper::CForegroundWork> m_Work;
    };

    // Shows the parent again so that it lays this form out (after building).
    void RefreshParent();
    TfrPreview* ReportPreview();
    // The form's own preview "frPreview1" below the toolbar, showing `report` in place; `name`
    // is the report's name, which its exports carry (a workbook's sheet).
    TfrPreview* AddPreview(TfrReport& report, const char* name);
};
