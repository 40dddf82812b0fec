#pragma once
// TfrmTravelSheets "Путевые листы": the travel sheets of the car the main window gives it,
// with commands to add, change and remove them through the travel sheet dialog.
#include "station/document/widgets/TorvelView.h"

#include <functional>
#include <memory>

class QAction;
class QToolBar;
class QTreeWidget;
class TfrmTravelSheetDlg;

namespace TravelSheet {
class CTravelSheet;
class CTravelSheetsRef;
}  // namespace TravelSheet

class TfrmTravelSheets : public Torvel::TfrmTorvelView {
    Q_OBJECT

public:
    explicit TfrmTravelSheets(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    ~TfrmTravelSheets() override;

    void SetCarId(int carId);
    void RefreshView() override;
    void FillList(int selectId);
    // The sheet of the selected row; a sheet with id -1 when none is selected.
    TravelSheet::CTravelSheet SelectedSheet();
    void actAddSheetExecute();
    void actChangeSheetExecute();
    void actRemoveSheetExecute();
    int CarId() const { return m_CarId; }

    // Shows the dialog modally; true on OK. Tests answer it themselves.
    static std::function<bool(TfrmTravelSheetDlg& dialog)>& ExecDialog();

    QToolBar* ToolBar1;
    QTreeWidget* lvSheets;
    QAction* actAddSheet;
    QAction* actChangeSheet;
    QAction* actRemoveSheet;

private:
    int m_CarId = -1;
    std::unique_ptr<TravelSheet::CTravelSheetsRef> m_Sheets;
};
