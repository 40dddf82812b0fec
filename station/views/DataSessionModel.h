#pragma once
// Views::CDataSessionModel: the raw data table over the document's two series, one row per
// point of the plain series and a last empty row, computing each cell's text when asked (no
// item per cell). Filtered values are found by the point's id, so the two series cannot shift
// against each other. Columns 1 to 3 are the only ordinary cells; the time (0) and the columns
// 4 to 22 are fixed ones, never selected, drawn as fixed cells. The engine's check box (4)
// can be ticked where cells can be edited, but only on screen: the next Reset shows the stored
// state again.
#include <QAbstractTableModel>

#include <functional>
#include <unordered_map>
#include <vector>

namespace Device {
class CDataSession;
class CDeviceData;
}  // namespace Device

namespace Views {

class CDataSessionModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumns = 23;
    static constexpr int kEngineColumn = 4;
    // Whether a column is one of the ordinary cells (1 to 3).
    static bool IsOrdinary(int column) { return column >= 1 && column <= 3; }

    explicit CDataSessionModel(QObject* parent = nullptr);

    // Takes the points of both series (loaded first when not loaded); they must stay unchanged
    // until the next Reset.
    void Reset(Device::CDataSession* raw, Device::CDataSession* filtered);
    void SetEditable(bool editable) { m_Editable = editable; }
    // The id of a row's point; 0 for the last, empty row.
    int RowId(int row) const;
    int RowOfId(int id) const;
    int PointRows() const { return static_cast<int>(m_Raw.size()); }
    QString Text(int row, int column) const;

    // Validates and stores an edit of columns 1 to 3 (set by the view).
    std::function<void(int column, int row, const QString& value)> OnEdit;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Coordinate texts: "N55'45.2500", and the filtered one with a star when it differs.
    static QString CoordText(double minutes, bool latitude, bool valid);
    static QString FilteredCoordText(double filtered, double plain, bool latitude, bool valid);

private:
    struct SFiltered {
        const Device::CDeviceData* Point;
        double PrevLevel;
        bool First;
    };
    std::vector<const Device::CDeviceData*> m_Raw;
    std::vector<bool> m_ShowDate;
    std::unordered_map<int, SFiltered> m_Filtered;
    std::unordered_map<int, int> m_RowOfId;
    std::vector<bool> m_EngineTicked;  // per row: the check box shows the stored state reversed
    bool m_Editable = false;
};

}  // namespace Views
