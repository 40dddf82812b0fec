#pragma once
// TfrmDataSession: the raw data table "Данные измерения" of the document's series, with the
// plain values beside the filtered ones. A user with the right to change data corrects the
// tank levels and the distance of a point; each correction is stored together with its
// journal entry. The selected row and the document's current point follow each other.
#include "station/document/widgets/TorvelView.h"
#include "station/views/FrozenColumnTable.h"

#include <string>

class QLineEdit;

namespace Device {
class CDeviceData;
}
namespace Views {
class CDataSessionModel;
}

class TfrmDataSession : public Torvel::TfrmTorvelView {
    Q_OBJECT

public:
    explicit TfrmDataSession(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    ~TfrmDataSession() override;

    void RefreshView() override;
    void CurrentPointChanged(int pointId, Torvel::TfrmTorvelView* sender) override;

    void FillGrid(int pointId);
    // Widens the columns whose header words or first rows' texts do not fit, and heightens
    // the header row for its longest wrapped header; never narrows what the user widened.
    void FitColumns();
    // Selects the remembered column of a row (counted from 0) and scrolls the row above it to
    // the top.
    void SelectRow(int row);
    void sgDataSelectCell(int column, int row);
    // An edit of a cell; a value that is no number is reported and changes nothing.
    void sgDataCellValidate(int column, int row, const QString& value);
    // The journal text of a correction.
    std::string DataChangeText(int carId, const Device::CDeviceData& oldPoint, const Device::CDeviceData& newPoint);

    Views::CDataSessionModel& Model() { return *m_Model; }
    int RememberedColumn() const { return m_Column; }
    bool CanEdit() const { return m_CanEdit; }

    // Column 0, the time, stays in view while the table scrolls sideways.
    Views::CFrozenColumnTable* sgData;
    QLineEdit* Edit1;

private:
    Views::CDataSessionModel* m_Model;
    int m_Column = 1;
    bool m_CanEdit = false;
    bool m_Selecting = false;
};
