#pragma once
// TfrmRecalcDataDlg: asks for a period and recalculates the stored points of a tracker's car
// with its present settings (Alg::CRecalcDataAlg) on the UI thread, with a gauge, status panels
// that estimate the end, and "Отмена" that stops the run before the next point (rolled back).
// The program's end stops it in the same way, heard at every point, and is logged.
//
// Use: TfrmRecalcDataDlg dlg(owner); dlg.SetDeviceId(id); dlg.exec(): 1 after a run not
// cancelled, 2 after "Отмена" (before or during a run). An error is shown; the dialog stays open.
#include "platform/system/DateTime.h"
#include "station/maintenance/RecalcObserver.h"
#include "station/maintenance/widgets/FormParts.h"
#include "station/maintenance/widgets/PeriodRecalcControls.h"

#include <QDialog>

#include <string>

class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimeEdit;
class QTimer;

namespace Torvel {
class CTorvelDoc;
}

class TfrmRecalcDataDlg : public QDialog, public Maint::CPeriodRecalcControls {
    Q_OBJECT
public:
    // doc null: the program's document.
    explicit TfrmRecalcDataDlg(QWidget* owner = nullptr, Torvel::CTorvelDoc* doc = nullptr);

    void SetDeviceId(int deviceId) { m_DeviceId = deviceId; }

    void OnRecalcStep(int position, const std::string& step, int total);
    void OnRecalcPoint(int position, int total, const Device::CDeviceData* point, bool* abort);

    void btnRecalcClick();
    void Button2Click();
    void tmStatTimer();

    // Seams: the clock of the gauge throttle and of the status times.
    void SetTickSource(Maint::TTickSource ticks) { m_Ticks = std::move(ticks); }
    void SetNowSource(std::function<System::TDateTime()> now) { m_Now = std::move(now); }
    // Called at every point (tests press "Отмена" there).
    void SetPointHook(std::function<void(int)> hook) { m_PointHook = std::move(hook); }
    bool IsRunning() const { return m_Running; }

    QLabel* pnlStart = nullptr;
    QLabel* pnlStat = nullptr;
    QLabel* pnlEnd = nullptr;
    QTimer* tmStat = nullptr;

protected:
    void reject() override;

private:
    void ShowPanel(QLabel* panel);
    // Logs, once, that the program's end cut the run off or came while the dialog waited.
    void SayCutByTheEnd();
    System::TDateTime Now() const;

    int m_DeviceId = 0;
    Alg::CRecalcObserverAdapter<TfrmRecalcDataDlg> m_Observer;
    int m_Position = -1;
    int m_Total = 0;
    System::TDateTime m_PointTime;
    System::TDateTime m_StartTime;
    System::TDateTime m_FirstProgressTime;
    bool m_Cancel = false;

    Torvel::CTorvelDoc* m_Doc;
    bool m_Running = false;
    bool m_EndSaid = false;
    Maint::CProgressThrottle m_Throttle;
    Maint::TTickSource m_Ticks;
    std::function<System::TDateTime()> m_Now;
    std::function<void(int)> m_PointHook;
};
