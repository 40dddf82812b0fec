#pragma once
// TfrmFuelMoving: the list "Заправки и сливы" of the fill-ups and drains that the detectors
// find in the document's series, each with its place named after the sites around it.
// Selecting a row moves the document's current point to the event's first point.
#include "calccore/algorithms/LeadingParams.h"
#include "foundation/geocanvas/GPSView.h"
#include "station/document/widgets/TorvelView.h"

#include <memory>
#include <string>
#include <vector>

class QPagedPaintDevice;
class QTreeWidget;
class QTreeWidgetItem;

namespace Device {
class CDataSession;
}
namespace Site {
class CSitesRef;
}

class TfrmFuelMoving : public Torvel::TfrmTorvelView {
    Q_OBJECT

public:
    enum EKind { kFillUp = 0, kDrain = 1 };

    explicit TfrmFuelMoving(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    ~TfrmFuelMoving() override;

    void DocChanged(unsigned char bits) override;
    void RefreshView() override;
    void CurrentPointChanged(int, Torvel::TfrmTorvelView*) override {}
    void Print() override;

    void FillList(EKind kind, int index);
    // "hh:nn" on the given day, "dd.mm.yy hh:nn" on any other.
    static std::string TimeText(const System::TDateTime& time, const System::TDateTime& today);
    std::string TimeText(const System::TDateTime& time) const;
    const Alg::CLeadingInfo& ItemInfo(const QTreeWidgetItem* row) const;
    std::string PlaceText(int firstId, int lastId, Device::CDataSession* series, bool standing);
    void lvMovingColumnClick(int column);
    // What a row sorts by.
    struct SSortKey {
        int Kind;
        double From, To, Volume;
        std::string Place;
    };
    // The order of the sort column (fill-ups first, starts, ends, largest volume, place in the
    // 1251 code page): a strict weak order, as sorting needs.
    static bool RowBefore(int column, const SSortKey& a, const SSortKey& b);
    bool lvMovingCompare(const QTreeWidgetItem* first, const QTreeWidgetItem* second) const;
    // Writes the heading and one line per row, on as many pages as they take; returns the pages.
    int PrintTo(QPagedPaintDevice& device);

    int SortColumn() const { return m_SortColumn; }

    QTreeWidget* lvMoving;

private:
    void AddRow(EKind kind, const Alg::CLeadingInfo& info, int index, Device::CDataSession* filtered);
    void SortRows();

    std::vector<Alg::CLeadingInfo> m_Leadings;
    std::vector<Alg::CLeadingInfo> m_Discharges;
    int m_SortColumn = 1;
    GPS::CGPSView m_ViewParams;
    std::unique_ptr<Site::CSitesRef> m_Sites;
};
