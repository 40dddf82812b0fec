#pragma once
// The list-shaped document views that print through the print-list report: statistics,
// stops and task state; and the events list.
#include "foundation/Config/GraphColors.h"
#include "foundation/geocanvas/GPSView.h"
#include "station/document/widgets/TorvelView.h"

#include <memory>
#include <string>

class QAction;
class QTreeWidget;

namespace Alg {
struct CStopover;
}
namespace Device {
class CDataSession;
}
namespace Site {
class CSitesRef;
}


// "Статистика": the figures of the shift statistics of the document's series.
class TfrmStatistics : public Torvel::TfrmTorvelView {
    Q_OBJECT

public:
    explicit TfrmStatistics(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    void RefreshView() override { FillList(); }
    void CurrentPointChanged(int, Torvel::TfrmTorvelView*) override {}
    void Print() override;
    void FillList();
    static std::string DurationCaption(const System::TDateTime& duration);

    QTreeWidget* lvStats;
};

// "Остановки": the start, the stops and the end of the document's series with their places.
class TfrmStopovers : public Torvel::TfrmTorvelView {
    Q_OBJECT

public:
    explicit TfrmStopovers(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    ~TfrmStopovers() override;
    void DocChanged(unsigned char bits) override;
    void RefreshView() override { FillList(); }
    void Print() override;
    void FillList();
    static std::string DurationText(const Alg::CStopover& stop);
    std::string PlaceText(int pointId, Device::CDataSession* series);

    QTreeWidget* lvStopovers;

private:
    std::string TimeText(const System::TDateTime& time) const;

    void FillRows();

    GPS::CGPSView m_ViewParams;
    std::unique_ptr<Site::CSitesRef> m_Sites;
};

// "Задания машине": the car's tasks in the period widened to whole shifts, checked against the
// document's series.
class TfrmCarTasksState : public Torvel::TfrmTorvelView {
    Q_OBJECT

public:
    explicit TfrmCarTasksState(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    void DocChanged(unsigned char bits) override;
    void RefreshView() override { FillList(); }
    void Print() override;
    void FillList();

    QTreeWidget* lvCarTasksState;

private:
    void FillRows();

    GPS::CGPSView m_ViewParams;
};

// "Список событий": the car's events in the period, coloured by kind.
class TfrmEventsList : public Torvel::TfrmTorvelView {
    Q_OBJECT

public:
    explicit TfrmEventsList(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    void DocChanged(unsigned char bits) override;
    void CurrentPointChanged(int, Torvel::TfrmTorvelView*) override {}
    void FillList(int selectId);
    int SelectedEvent() const;  // 0 for none
    void actShowArtificialExecute();
    void actHideArtificialExecute();
    // The text and colour key of a kind; empty and 0 for kinds without them.
    static std::string KindText(int kind);
    static int KindColorKey(int kind);

    QTreeWidget* lvEvents;
    QAction* actShowArtificial;
    QAction* actHideArtificial;

private:
    bool m_ShowArtificial = false;
    Config::CGraphColors m_Colors;
};
