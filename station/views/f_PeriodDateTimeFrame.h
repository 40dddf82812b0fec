#pragma once
// TfrmPeriodDateTimeFrame: the strip of period controls the main window embeds as
// frmPeriodDateTimeFrame1. It shows the document's period, applies a typed one, takes the
// viewing range ending now, and tells the main window when the period is fixed.
#include "platform/system/DateTime.h"
#include "foundation/Torvel/DocObserverAdapter.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace Torvel {
class CTorvelDoc;
}

class TfrmPeriodDateTimeFrame : public QWidget {
    Q_OBJECT

public:
    // doc: the document (null: the process's one).
    explicit TfrmPeriodDateTimeFrame(QWidget* owner = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    ~TfrmPeriodDateTimeFrame() override;

    void OnDocChanged(unsigned char bits);
    void btnRefreshClick();
    void btnAllTimeClick();
    void CheckBox1Click();
    bool IsFixed() const;

    // The clock "Весь диапазон" reads (tests pin it); empty: the local time.
    void SetClock(std::function<System::TDateTime()> clock) { m_Clock = std::move(clock); }
    // Start and end as the pickers show them.
    System::TDateTime FromPicked() const;
    System::TDateTime ToPicked() const;

    QLabel* Label1;
    QDateEdit* dtFromDate;
    QTimeEdit* dtFromTime;
    QLabel* Label2;
    QDateEdit* dtToDate;
    QTimeEdit* dtToTime;
    QPushButton* btnRefresh;
    QPushButton* btnAllTime;
    QCheckBox* CheckBox1;

private:
    void ShowPeriod(const System::TDateTime& from, const System::TDateTime& to);

    Torvel::CTorvelDoc* m_Doc;
    Torvel::CDocObserverAdapter<TfrmPeriodDateTimeFrame> m_Adapter;
    std::function<System::TDateTime()> m_Clock;
};
