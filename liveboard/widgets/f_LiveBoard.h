#pragma once
// TfrmLiveBoard ("Он-лайн мониторинг"): one map of the database with the name of every watched
// car at its newest position. The positions come from the storage thread, pulled once a second;
// the map is redrawn only when they, their freshness or the thread's health changed, or on the
// user's actions. Labels of points older than the stale limit (and all labels while the
// database cannot be read) are grey, and the status bar says why. The chosen map is kept in the
// user's settings.
#include "platform/system/DateTime.h"
#include "liveboard/storage/LastCarsDataStorage.h"
#include "domain/geocanvas/Map.h"

#include <QMainWindow>

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QScrollBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;

namespace Car {
class CRTCarFilter;
class CUserCarsRef;
}  // namespace Car
namespace DB {
class CLastChangesCache;
}
namespace Device {
class CDataSession;
}
namespace GPS {
class CMapImage;
class CMapViewControl;
}  // namespace GPS

class TfrmLiveBoard : public QMainWindow {
    Q_OBJECT
public:
    // storage: the reader to use (tests hand one not started); null makes the program's own.
    explicit TfrmLiveBoard(QWidget* owner = nullptr, std::unique_ptr<Car::CLastCarsDataStorage> storage = {});
    ~TfrmLiveBoard() override;

    int SelectedMapId() const;
    // The selected map, else the first of the list; null (logged, never raised) when the list
    // holds no map.
    GPS::CMapPtr SelectedMap();
    void FillMaps(int mapId);
    void ShowMap(bool redraw);
    void SetAutoFit(bool on, bool redraw);
    bool AutoFit() const { return m_AutoFit; }
    void FitToCars();
    void CarsPoints(Device::CDataSession& out);
    void Redraw();
    void ShowScale();
    void ShowCursorPosition();
    void DrawCars();
    bool PullCarsData();
    void tmRefreshTimer();
    void ApplyCarFilter();
    // Reads the car list again when it changed and watches what the filter takes of it, so that
    // a car added later is watched when the filter takes all cars. Never raises.
    void RefreshCars();
    void WatchFilteredCars();
    void actShowCarFilterExecute();
    void cbMapsChange();
    void cbScalesChange();
    void actZoomInExecute();
    void actZoomOutExecute();
    void actAutoScaleExecute();
    void StopMonitoring();
    void LoadSettings();
    void SaveSettings();

    // Points older than this (days) are drawn as stale; from "frmLiveBoard\StaleMinutes", 60.
    System::TDateTime StaleAfter() const { return m_StaleAfter; }
    // The clock of the staleness test (tests); null: the local time.
    void SetClock(std::function<System::TDateTime()> clock) { m_Clock = std::move(clock); }
    // The filter dialog's run (tests script it): returns true and the new filter on OK.
    using TFilterAsker = std::function<bool(Car::CRTCarFilter& filter)>;
    void SetFilterAsker(TFilterAsker asker) { m_AskFilter = std::move(asker); }

    const std::list<Car::CLastCarsDataStorage::CLastCarData>& LastCarsData() const { return m_LastCarsData; }
    // What the last draw showed of each car (tests): id, name, window point, stale.
    struct CDrawnLabel {
        int CarId;
        std::string Name;
        GPS::PT Window;
        bool Stale;
    };
    const std::vector<CDrawnLabel>& DrawnLabels() const { return m_Drawn; }
    Car::CLastCarsDataStorage& Storage() { return *m_Storage; }
    GPS::CMapViewControl& MapView() { return *m_MapView; }

    QToolBar* ToolBar1 = nullptr;
    QComboBox* cbMaps = nullptr;
    QComboBox* cbScales = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* tbAutoFit = nullptr;
    GPS::CMapImage* imgMap = nullptr;
    QScrollBar* sbX = nullptr;
    QScrollBar* sbY = nullptr;
    QStatusBar* sbStats = nullptr;
    QLabel* lbState = nullptr;
    QTimer* tmRefresh = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actShowCarFilter = nullptr;
    QAction* actAutoScale = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildControls();
    void Zoom(double factor);
    bool IsStale(const Car::CLastCarsDataStorage::CLastCarData& car, const System::TDateTime& now) const;
    // What decides the look of the labels besides the points: the thread's health and the set
    // of stale cars. True when it changed since the last draw.
    bool UpdateFreshness();
    void ShowState();
    void FitStateToStatusBar();
    System::TDateTime Now() const;
    // Runs a handler of the event loop; an error is logged and shown, never let through.
    template <class F>
    void Guarded(const char* place, F&& work);

    std::vector<int> MapIds;
    int ConfirmedMapId = 0;
    bool Closing = false;
    std::unique_ptr<Car::CLastCarsDataStorage> m_Storage;
    std::list<Car::CLastCarsDataStorage::CLastCarData> m_LastCarsData;
    std::unique_ptr<Car::CUserCarsRef> UserCars;
    bool m_AutoFit = true;
    std::unique_ptr<GPS::CMapViewControl> m_MapView;
    std::unique_ptr<DB::CLastChangesCache> ChangesCache;

    System::TDateTime m_StaleAfter = 1.0 / 24;
    std::function<System::TDateTime()> m_Clock;
    TFilterAsker m_AskFilter;
    Car::CLastCarsDataStorage::CHealth m_Health;
    std::set<int> m_StaleCars;
    bool m_NoMapLogged = false;
    bool m_CarsReadFailing = false;
    std::vector<CDrawnLabel> m_Drawn;
};
