#pragma once
// TfrmGPSMap: the map window of TorvelStation. Shows the document's series as a track on the
// car's map and follows the document (car, period, series, current point); replays the track,
// shows and edits sites, car tasks and speed-limit lines, measures distances and prints.
// The map view control owns scrolling, panning, the zoom frame and the redraw timers and calls
// back into the window (OnMap* below).
//
// Without any stored map the window draws nothing and the map-bound actions do nothing.
// UI thread only. Modal dialogs, the colour choice and the playback clock go through
// replaceable hooks so that tests can answer them.
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "domain/speedlimits/SpeedLimitLine.h"
#include "domain/tasks/CarTask.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/geocanvas/GPSView.h"
#include "domain/geocanvas/Map.h"
#include "station/document/widgets/TorvelView.h"

#include <QColor>
#include <QRect>
#include <QSize>

#include <array>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QPrinter;
class QScrollBar;
class QSpinBox;
class QStatusBar;
class QTimer;
class QMainWindow;
class QToolBar;
class QToolButton;
class QWheelEvent;

namespace GPS {
class CMapImage;
class CMapViewControl;
}  // namespace GPS
namespace Car {
class CCarTasksRef;
}
namespace SpeedLimit {
class CSpeedLimitsRef;
}
namespace Device {
class CDataSession;
class CDeviceData;
}  // namespace Device

class TfrmGPSMap : public Torvel::TfrmTorvelView {
    Q_OBJECT
public:
    // The playback colours (Windows colours 0x00BBGGRR), index = cbAnimationColor's item index.
    static const std::array<int, 15> PlaybackColors;

    // area: the main window's MDI area (null: a top-level window); doc: the document (null:
    // the process's one). The main window opens one window at a time.
    explicit TfrmGPSMap(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    ~TfrmGPSMap() override;

    // --- TfrmTorvelView ---
    void DocChanged(unsigned char bits) override;
    void RefreshView() override;
    void CurrentPointChanged(int pointId, Torvel::TfrmTorvelView* sender) override;
    void Print() override;
    void Activated() override {}
    void Closed() override;

    // --- hooks (tests) ---
    // Runs a modal dialog; the dialog's exec() by default.
    std::function<int(QDialog&)> ExecDialog;
    // Lets the operator pick a colour for an imposed route; false = cancelled.
    std::function<bool(QColor&)> ChooseColor;
    // Milliseconds of a steady clock (wrapping), in place of the system tick count.
    std::function<unsigned()> TickCount;

    // --- operations of the window ---
    void InvalidateMap(bool now);
    void SelectPoint(int pointId);
    void FitToRoute(Device::CDataSession* points);
    void ZoomToOverview(bool redraw);
    // Centres the view on the point, also beyond the map's edge (a point followed).
    void ScrollTo(const GPS::PT& point);
    QWidget* ViewControl() const;
    void SelectedSegment(int& firstId, int& lastId) const;
    void RefreshMapsList(int mapId, bool keepList);
    void LoadCarMap();
    void FillSegmentList(bool keepSelection);
    void UpdateStatusBar();
    void ShowScale();
    void ToggleMeasurePoint();
    void ResetMouseModes();
    // Prints the map picture onto the printer (5 % margin, aspect kept); nothing for an empty
    // picture.
    void PrintTo(QPrinter& printer);

    // Navigation and drawing.
    void OnMapDraw();
    void OnMapMouseMove();
    void OnMapMouseUp(int button);
    void OnMapDblClick();
    void OnMapGetPoints(Device::CDataSession& points);
    void OnMapMouseDown(int button);
    void NearestPoint(int x, int y);

    // Playback.
    void UpdatePlaybackControls();
    void ShowCarMarker(const GPS::PT& point);
    void tmAnimationTimer();

    // Hints: the hint text for the mouse at the view position (empty: none).
    std::string MapHintText();
    std::string CurrentPointHintText();

    // Tracking.
    void FollowCar(bool redraw);

    // Sites.
    int SiteAtPoint(int x, int y);
    void SelectSite(int id);
    void EditSite(int id);
    void AddSiteFromRect(int x0, int y0, int x1, int y1);

    // Tasks.
    bool AddTask(int x0, int y0, int x1, int y1);
    void RefreshTasks(bool recreate);
    int TaskAtPoint(int x, int y);
    void EditTask(int id);
    void UpdateMouseModeButtons();

    // Speed-limit lines.
    void StartSpeedLine();
    void FinishSpeedLine();
    int SpeedLineAtPoint(int x, int y);
    void SelectSpeedLine(int id);

    // Settings.
    void SaveSettings();
    void LoadSettings();

    // --- state (read by tests) ---
    const GPS::CMapPtr& Map() const { return m_Map; }
    GPS::CMapViewControl& MapView() const { return *m_MapView; }
    const std::vector<std::pair<int, int>>& Segments() const { return m_Segments; }
    const std::list<Alg::CStopover>& Stopovers() const { return m_Stopovers; }
    const std::list<GPS::PT>& MeasurePoints() const { return m_MeasurePoints; }
    const std::map<int, double>& Overspeeds() const { return m_Overspeeds; }
    const std::vector<int>& MapIds() const { return m_MapIds; }
    bool IsPlaying() const { return m_Playing; }
    int PlayDataId() const { return m_PlayDataId; }
    int PlayFromDataId() const { return m_PlayFromDataId; }
    unsigned PlayTick() const { return m_PlayTick; }
    bool IsTracking() const { return m_Tracking; }
    bool IsMeasureMode() const { return m_MeasureMode; }
    bool SitesShown() const { return m_ShowSites; }
    bool TasksShown() const { return m_ShowTasks; }
    bool SpeedLimitsShown() const { return m_ShowSpeedLimits; }
    bool IsDrawingSpeedLine() const { return m_DrawingSpeedLine; }
    bool AnimationPanelShown() const { return m_ShowAnimationPanel; }
    int SelectedSiteId() const { return m_SelectedSiteId; }
    int SelectedTaskId() const { return m_SelectedTaskId; }
    const Car::CCarTask& EditedTask() const { return m_EditTask; }
    const SpeedLimit::CSpeedLimitLine& EditSpeedLine() const { return m_EditSpeedLine; }
    Car::CCarTasksRef* CarTasks() const { return m_CarTasks.get(); }
    SpeedLimit::CSpeedLimitsRef* SpeedLimits() const { return m_SpeedLimits.get(); }
    int SessionId() const { return m_SessionId; }

    // --- controls ---
    QWidget* CoolBar1 = nullptr;
    // Holds the bars in rows: ToolBar1 the zoom, ToolBar2 the layers' commands, ToolBar3 the
    // route's segments, ToolBar4 the map.
    QMainWindow* BarRows = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QToolBar* ToolBar3 = nullptr;
    QToolBar* ToolBar4 = nullptr;
    std::vector<QToolBar*> ToolBars() const { return {ToolBar1, ToolBar2, ToolBar3, ToolBar4}; }
    QWidget* pnlAnimation = nullptr;
    QWidget* pnlSite = nullptr;
    QWidget* pnlTasks = nullptr;
    QWidget* pnlSpeedLimits = nullptr;
    QToolButton* tbZoomIn = nullptr;
    QComboBox* cbScale = nullptr;
    QToolButton* tbZoomOut = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* tbLength = nullptr;
    QToolButton* tbSites = nullptr;
    QToolButton* tbSpeedLimits = nullptr;
    QToolButton* tbTasks = nullptr;
    QToolButton* tmAddImpose = nullptr;
    QToolButton* tbClearImposes = nullptr;
    QToolButton* tbShowAnimation = nullptr;
    QToolButton* tbArrow = nullptr;
    QComboBox* cbStopovers = nullptr;
    QComboBox* cbMaps = nullptr;
    GPS::CMapImage* GPSImage = nullptr;
    QScrollBar* sbY = nullptr;
    QScrollBar* sbX = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* imgCar = nullptr;
    QLabel* lbAnimationInfo = nullptr;
    QTimer* tmAnimation = nullptr;
    // Playback panel.
    QLabel* Label1 = nullptr;
    QComboBox* cbAnimationColor = nullptr;
    QLabel* Label2 = nullptr;
    QSpinBox* edtSpeed = nullptr;
    QLabel* Label3 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* sbPause = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    // Sites panel.
    QToolButton* sbAddSite = nullptr;
    QToolButton* sbChangeSite = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    // Tasks panel.
    QToolButton* sbAddTask = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    // Speed-limit panel.
    QToolButton* sbAddSpeedLimit = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QToolButton* SpeedButton8 = nullptr;
    QLabel* Label5 = nullptr;
    QSpinBox* seSpeedWidth = nullptr;
    QLabel* Label4 = nullptr;

    // --- actions ---
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actFitToPage = nullptr;
    QAction* actShowLength = nullptr;
    QAction* actShowSites = nullptr;
    QAction* actShowAnimation = nullptr;
    QAction* actPlay = nullptr;
    QAction* actPause = nullptr;
    QAction* actStop = nullptr;
    QAction* actAddImpose = nullptr;
    QAction* actClearImposes = nullptr;
    QAction* actArrow = nullptr;
    QAction* actAddSite = nullptr;
    QAction* actChangeSite = nullptr;
    QAction* actRemoveSite = nullptr;
    QAction* actShowTasks = nullptr;
    QAction* actAddTask = nullptr;
    QAction* actChangeTask = nullptr;
    QAction* actDeleteTask = nullptr;
    QAction* actShowSpeedLimits = nullptr;
    QAction* actAddSpeedLine = nullptr;
    QAction* actChangeSpeedParams = nullptr;
    QAction* actDelSpeedLimits = nullptr;

    // Handlers.
    void FormResize();
    void cbMapsChange();
    void cbMapsDropDown();
    void cbStopoversChange();
    void GPSImageClick();
    void tbZoomInClick();
    void tbZoomOutClick();
    void actFitToPageExecute();
    void cbScaleChange();
    // The wheel: true when handled.
    bool FormMouseWheel(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int wheelDelta);
    void actShowLengthExecute();
    void actShowSitesExecute();
    void actAddImposeExecute();
    void actClearImposesExecute();
    void actShowAnimationExecute();
    void actPlayExecute();
    void actPauseExecute();
    void actStopExecute();
    void actArrowExecute();
    void actAddSiteExecute();
    void actChangeSiteExecute();
    void actRemoveSiteExecute();
    void actShowTasksExecute();
    void actAddTaskExecute();
    void actChangeTaskExecute();
    void actDeleteTaskExecute();
    void actShowSpeedLimitsExecute();
    void actAddSpeedLineExecute();
    void actChangeSpeedParamsExecute();
    void actDelSpeedLimitsExecute();
    void seSpeedWidthChange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    // The choices' bar beside the commands or on a row of its own, as the width allows.
    void FitToolBars();
    // Keeps the playback label at the bottom left corner of the map.
    void PlaceAnimationInfo();
    void BuildActions();
    QToolButton* AddToolButton(QToolBar* bar, QAction* action, const char* name);
    QToolButton* AddPanelButton(QWidget* panel, QAction* action, const char* name, bool drawing);
    // The scale box wide enough to show the text whole, and never narrower than for the texts
    // of the usual scales, so that the tool bar does not shift as the scale changes.
    void FitScaleBox(const QString& text);
    int RunDialog(QDialog& dialog);
    unsigned Tick() const;
    // The series the nearest point and the playback walk.
    Device::CDataSession* WalkedSeries() const;
    bool InCatchArea(const Device::CDeviceData& point, double minLat, double maxLat, double minLon, double maxLon) const;
    void CatchArea(double& minLat, double& maxLat, double& minLon, double& maxLon) const;
    void CalcOverspeeds();
    char DecimalSeparator() const;

    int m_CurrentDataId = 0;
    GPS::CMapPtr m_Map;
    std::list<Alg::CStopover> m_Stopovers;
    std::vector<std::pair<int, int>> m_Segments;
    bool m_MeasureMode = false;
    std::list<GPS::PT> m_MeasurePoints;
    bool m_ShowSites = false;
    bool m_ShowTasks = false;
    int m_SessionId = 0;
    bool m_Playing = false;
    unsigned m_PlayTick = 0;
    int m_PlayDataId = 0;
    int m_PlayFromDataId = 0;
    std::vector<int> m_MapIds;
    std::unique_ptr<GPS::CMapViewControl> m_MapView;
    bool m_ShowAnimationPanel = false;
    int m_CarMapId = 0;
    GPS::CGPSView m_ViewParams;
    DB::CLastChangesCache m_LastChanges;
    bool m_Tracking = false;
    bool m_SiteBusy = false;
    int m_SelectedSiteId = -1;
    bool m_TaskDialogOpen = false;
    Car::CCarTask m_EditTask{-1};
    int m_SelectedTaskId = -1;
    std::unique_ptr<Car::CCarTasksRef> m_CarTasks;
    bool m_ShowSpeedLimits = false;
    bool m_DrawingSpeedLine = false;
    SpeedLimit::CSpeedLimitLine m_EditSpeedLine;
    std::unique_ptr<SpeedLimit::CSpeedLimitsRef> m_SpeedLimits;
    std::map<int, double> m_Overspeeds;

    bool m_Constructed = false;
    bool m_SettingScaleText = false;
    bool m_FillingSegments = false;

public:
    // Where the last print put the picture, and the page it printed on (device pixels).
    QRect LastPrintRect() const { return m_LastPrintRect; }
    QSize LastPrintPage() const { return m_LastPrintPage; }

private:
    QRect m_LastPrintRect;
    QSize m_LastPrintPage;
};
