// A report module for the host's tests: what it does is chosen by the CProbe in Data.
#include "platform/system/Exception.h"
#include "station/reporthost/ReportInterface.h"
#include "tests/reporthost/modules/Probe.h"

#include <QLabel>

#include <stdexcept>

namespace {

class TProbeLabel : public QLabel {
public:
    TProbeLabel(QWidget* parent, CProbe* probe, const QString& text) : QLabel(text, parent), m_Probe(probe) {}
    ~TProbeLabel() override { ++m_Probe->Destroyed; }

private:
    CProbe* m_Probe;
};

void Run(Report::CExecuteReportParams* params) {
    auto* probe = static_cast<CProbe*>(params->Data);
    if (!probe) return;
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
                ++probe->Callbacks;
                params->CloseCallback(params->CloseArgument);
            }
            break;
        case CProbe::SystemError:
            throw System::Exception("Отказ модуля");
        case CProbe::OtherError:
            throw std::runtime_error("runtime failure");
    }
}

}  // namespace

TORVEL_REPORT_ENTRY(Run)
