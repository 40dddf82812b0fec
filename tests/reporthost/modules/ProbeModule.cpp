// A report module for the host's tests: what it does is chosen by the CProbe in Data.
#include "foundation/Except/HandledError.h"
#include "foundation/reportengine/Band.h"
#include "foundation/reportengine/Dataset.h"
#include "foundation/reportengine/Page.h"
#include "foundation/reportengine/Report.h"
#include "platform/system/Exception.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/f_MDIReport.h"
#include "station/reporthost/ReportInterface.h"
#include "tests/reporthost/modules/Probe.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

#include <memory>
#include <stdexcept>

namespace {

// Acts out, for the host's tests, the scenario that the Mode of the CProbe in Data picks, and
// writes what it saw back into the same CProbe. Run notes the call first, then places labels,
// calls the close callback, throws, or shows a dialog followed by a report. The labels and the
// report keep a plain pointer to the probe, so it must outlive them: labels still count their
// destruction after Run has returned.
class TProbeLabel : public QLabel {
public:
    TProbeLabel(QWidget* parent, CProbe* probe, const QString& text) : QLabel(text, parent), m_Probe(probe) {}
    ~TProbeLabel() override { ++m_Probe->Destroyed; }

private:
    CProbe* m_Probe;
};

// A report of one computed row, in place on the container's panel.
class TfrmProbeReport : public TfrmMDIReport {
public:
    TfrmProbeReport(QWidget* owner, CProbe* probe) : TfrmMDIReport(owner), m_Probe(probe) {
        setObjectName("frmProbeReport");
        AddPreview(frReport, "Проба");
        TfrBand* band = Report::AddReportPage(frReport)->AddBand(TfrBandType::MasterData, "MasterData1", 20);
        band->Dataset = &dsRows;
        band->AddMemo("mmRow", 0, 0, 400, 20, "Строка");
        // Together the three handlers yield one row: OnFirst clears m_Done, so the end-of-data
        // check gives false; OnNext sets it, and the next check gives true.
        dsRows.OnFirst = [this] { Compute(); };
        dsRows.OnNext = [this] { m_Done = true; };
        dsRows.OnCheckEOF = [this](bool& eof) { eof = m_Done; };
    }
    TfrReport* GetReport() override { return &frReport; }

private:
    void Compute() {
        // Reset ahead of the early return, so a repeated pass over the dataset still finds its row
        // although the computing part runs only once.
        m_Done = false;
        if (m_Probe->Computed) return;
        m_Probe->Computed = true;
        // Null when no override cursor is set, stored as -1; the field's initial -2 thus still
        // means that no row was computed.
        const QCursor* cursor = QApplication::overrideCursor();
        m_Probe->CursorWhileComputing = cursor ? static_cast<int>(cursor->shape()) : -1;
        if (m_Probe->Computing) m_Probe->Computing();
    }

    CProbe* m_Probe;
    TfrReport frReport;
    TfrUserDataset dsRows{"dsRows"};
    bool m_Done = false;
};

void Run(Report::CExecuteReportParams* params) {
    auto* probe = static_cast<CProbe*>(params->Data);
    if (!probe) return;
    // Recorded before the switch, so the test can read these fields even when the chosen mode
    // throws.
    ++probe->Runs;
    probe->DataSeen = true;
    probe->OwnerWasNull = params->Owner == nullptr;
    probe->CallbackWasNull = params->CloseCallback == nullptr;
    switch (probe->Mode) {
        case CProbe::PlaceControls:
            if (params->Owner) {
                for (int i = 0; i < 3; ++i) {
                    auto* label = new TProbeLabel(params->Owner, probe, QString("Элемент %1").arg(i + 1));
                    label->move(10, 10 + 30 * i);
                    label->show();
                }
                // Left for deferred deletion: must be gone before the module is.
                (new TProbeLabel(nullptr, probe, "later"))->deleteLater();
            }
            break;
        case CProbe::Cancel:
            if (params->CloseCallback) {
                // Counted before the call, so the count stands whatever the callback does.
                ++probe->Callbacks;
                params->CloseCallback(params->CloseArgument);
            }
            break;
        case CProbe::SystemError:
            throw System::Exception("Отказ модуля");
        case CProbe::OtherError:
            throw std::runtime_error("runtime failure");
        case CProbe::LinkLost:
            throw Except::EHandledError("Ошибка при получении серии измерений\rconnection shutdown",
                                        Except::EHandledKind::LinkLost, 335544741);
        case CProbe::Build: {
            auto dialog = std::make_unique<QDialog>(params->Owner);
            dialog->setWindowTitle("Параметры пробы");
            dialog->resize(420, 300);
            // exec() blocks in its own event loop until the dialog is closed; any result but
            // Accepted reports the close and builds no report.
            if (dialog->exec() != QDialog::Accepted) {
                if (params->CloseCallback) params->CloseCallback(params->CloseArgument);
                return;
            }
            auto* report = new TfrmProbeReport(params->Owner, probe);  // owned by the panel
            report->ShowReport();
            break;
        }
    }
}

}  // namespace

// Run has internal linkage, so the entry has to be declared in this source file.
TORVEL_REPORT_ENTRY(Run)
