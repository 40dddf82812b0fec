#pragma once
// TfrmTravelDlg: one route: its name, its sites in route order and the map it is shown on, with
// a preview of the map (all sites, the route over them). A double click on a site in the
// preview adds it. Writes nothing itself: the opener takes GetTravel after OK.
#include "domain/travels/Travel.h"
#include "domain/geocanvas/Map.h"

#include <QDialog>

#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace GPS {
class CMapImage;
class CMapViewControl;
}  // namespace GPS

class TfrmTravelDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTravelDlg(QWidget* owner);
    ~TfrmTravelDlg() override;

    void SetTravel(const Travel::CTravel& travel);
    Travel::CTravel GetTravel() const;
    // The chosen map in the preview's own view (its scale and centre are the dialog's; a map
    // window showing the same map keeps its own); raises "Не выбрана карта для показа" when no
    // stored map is chosen.
    GPS::CMapPtr SelectedMap() const;

    int SelectedSiteIndex() const;
    void FillSitesList(int selectIndex);
    void FillMaps(int mapId);
    int SelectedMapId() const;
    void ShowSelectedMap(bool redraw);
    void RedrawMap();
    void AddSiteAtPoint(int x, int y);
    const Site::CSitesList& EditedSites() const { return m_Sites; }
    int PickedSiteId() const { return m_PickedSiteId; }
    GPS::CMapViewControl& MapView() { return *m_MapView; }

    QWidget* Panel1;
    QWidget* Panel3;
    QWidget* Panel5;
    QSplitter* Splitter1;
    QTreeWidget* lvSites;
    QLineEdit* edtName;
    QToolBar* ToolBar1;
    QComboBox* cbMaps;
    GPS::CMapImage* imgMap;
    QScrollBar* sbX;
    QScrollBar* sbY;
    QPushButton* Button1;
    QPushButton* Button2;
    QAction* actAddSite;
    QAction* actRemoveSite;
    QAction* actUpSite;
    QAction* actDownSite;
    QAction* actZoomIn;
    QAction* actZoomOut;

    void actAddSiteExecute();
    void actRemoveSiteExecute();
    void actUpSiteExecute();
    void actDownSiteExecute();
    void actZoomInExecute();
    void actZoomOutExecute();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    // The chosen map as the maps list holds it; raises as SelectedMap does.
    GPS::CMapPtr StoredMap() const;
    void lvSitesSelectItem();
    void cbMapsChange();
    void OnMapDraw();
    void OnMapDblClick();

    Travel::CTravel m_Travel;
    Site::CSitesList m_Sites;
    std::vector<int> m_MapIds;
    std::unique_ptr<GPS::CMapViewControl> m_MapView;
    int m_PickedSiteId = -1;
    bool m_Closing = false;
    bool m_FillingMaps = false;
    bool m_FitOnShow = false;
};
