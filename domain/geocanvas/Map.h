#pragma once
// GPS::CMap: one map of the database, a georeferenced raster image kept as a pyramid of 256-px
// PNG tiles (table GpsMapTiles), and the view on it: view size, scale and centre, the
// conversions between view pixels, map pixels and geographic points, and the drawing of the map
// and of what lies on it (tracks, sites, routes, tasks, speed-limit lines, scale bar, labels).
// GPS::CMapPtr shares one map.
//
// Projection: linear between the map's corners (west/east, north/south in minutes of arc).
// Map pixel axes run like the view's (x east, y south). Scale: the metres that 100 view pixels
// cover across the view centre. Allowed scales run from 8 view pixels per map pixel up to
// 8 x OverviewScale, or are the map file's own list.
//
// A device context is a QPainter. UI thread only; tiles are read from the database on the
// calling thread's connection. The view and conversion calls are virtual so that a test can
// stand a fake map in.
#include "domain/sites/GpsPoint.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPolygonF;
class QRect;
class QString;

namespace Device {
class CDataSession;
class CDeviceData;
}  // namespace Device
namespace Site {
class CSite;
class CSitesRef;
}  // namespace Site
namespace Car {
class CCarTask;
class CCarTasksRef;
}  // namespace Car
namespace SpeedLimit {
class CSpeedLimitLine;
class CSpeedLimitsRef;
}  // namespace SpeedLimit

namespace GPS {

class CGPSView;

// A point in window (or map) pixels: X right, Y down. PT's two-number constructor takes a
// latitude first, so pixel points are built through this.
inline PT WindowPoint(double x, double y) {
    return PT(std::make_pair(x, y));
}

// A named place of a map, labelled by the library over the picture at a fixed pixel size.
struct CMapPlace {
    double Latitude = 0, Longitude = 0;  // minutes of arc
    std::string Name;
};

// A text the library drew over the map since the last Draw, in view pixels: the map's own
// labels, and the names and numbers of what the overlay calls draw (the scale bar's length too).
struct CMapLabel {
    enum EKind { Longitude, Latitude, Place, Task, Site, Route, Scale };
    EKind Kind;
    std::string Text;
    double Left, Top, Width, Height;  // the text's box with its halo
    int PixelSize;
};

// A figure the view's owner draws over the map at a fixed pixel size, on geographic points:
// one point is a mark Size pixels across centred on it (a route's numbered marker), more points
// a line through them Size pixels wide (the route's line). The map's labels keep clear of the
// marks; site names keep clear of both where they find room.
struct CMapFigure {
    std::vector<PT> Points;
    double Size = 0;
    bool operator==(const CMapFigure&) const = default;
};

// What a stored map is, without its image.
struct CMapInfo {
    int Id = 0;
    std::string Name;
    int Width = 0, Height = 0;    // map pixels of the whole image
    double West = 0, East = 0;    // minutes of arc
    double North = 0, South = 0;  // minutes of arc
    std::vector<double> Scales;   // the file's own allowed scales (metres), ascending
    int Levels = 1;               // tile pyramid levels; level k halves k times
    // The library draws a grid of degrees and minutes with its labels over the picture, at a
    // step that suits the scale.
    bool Grid = false;
    std::vector<CMapPlace> Places;
};

class CMap {
public:
    static constexpr int TileSize = 256;

    explicit CMap(const CMapInfo& info);
    virtual ~CMap();
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    int Id() const { return m_Info.Id; }
    std::string Name() const { return m_Info.Name; }
    int Width() const { return m_Info.Width; }
    int Height() const { return m_Info.Height; }
    const CMapInfo& Info() const { return m_Info; }
    // 3 would mean an outside control draws the map; this library always draws it itself.
    virtual int Kind() const { return 1; }
    // The outside control of kind 3; never used here.
    void SetControl(void*) {}

    // --- view ---
    void InitView(int width, int height);
    int ViewWidth() const { return m_ViewW; }
    int ViewHeight() const { return m_ViewH; }
    virtual double Scale() const;
    // Clamped to the allowed range and, with a scale list, snapped to the nearest listed scale.
    virtual void SetScale(double metres);
    // The scale at which the rectangle of the two geographic points fills width x height.
    double WindowScale(const PT& p1, const PT& p2, int width, int height) const;
    // The scale at which the whole map fits width x height.
    double OverviewScale(int width, int height) const;
    // The largest scale at which the map still covers the whole of width x height.
    double FillScale(int width, int height) const;
    // One view pixel a map pixel: the scale the picture was made for.
    double OwnScale() const;
    // Moves the centre the least that keeps the view within the map, along each axis on which
    // the map covers the view at the current scale (a map smaller than the view moves freely).
    void KeepViewInside();
    PT Center() const { return m_Center; }
    void SetCenter(const PT& centre) { m_Center = centre; }
    // Map pixels per view pixel.
    double Zoom() const { return m_Zoom; }

    // --- conversions at the current scale and centre ---
    virtual PT GeoToWindow(const PT& geo) const;
    virtual PT WindowToGeo(const PT& window) const;
    virtual PT WindowToMap(const PT& window) const;
    virtual PT MapToWindow(const PT& map) const;
    virtual PT MapToGeo(const PT& map) const;
    virtual PT GeoToMap(const PT& geo) const;
    PT GeoToScreen(const PT& geo) const { return GeoToWindow(geo); }
    PT ScreenToGeo(const PT& window) const { return WindowToGeo(window); }
    PT ScreenToMap(const PT& window) const { return WindowToMap(window); }
    // Inside the shown area.
    bool IsVisible(const PT& geo) const;
    // Metres per view pixel across the view centre.
    double MetresPerPixel() const;

    // --- drawing ---
    // Paints the map into the rectangle (x, y, width, height) of the painter at the current
    // scale and centre, with its grid lines, and lays out its labels (LayOutLabels). Tiles are
    // read synchronously, so *pending (when given) is always 0. The labels are painted by
    // DrawLabels, so that the caller can put them over the layers that would hide them.
    virtual void Draw(QPainter* dc, int x, int y, int width, int height, int* pending);
    // Paints the labels of the last Draw over what is drawn by then, each with its halo. A place
    // name (and its dot) that would lie under a text of the overlay drawn since that Draw (a site
    // name, a route number, a task name) is left out: the overlay's texts are what its owner
    // shows the map for.
    void DrawLabels(QPainter* dc);
    // Lays the grid and the labels out for a view of width x height at the current scale and
    // centre, and makes them Labels(); the layout is kept, and not made again, while view and
    // map stay the same.
    void LayOutLabels(int width, int height);
    // The owner's figures that the layouts from now on keep clear of (a layout is made again
    // when they change). The view control sets its owner's before every draw, so that a map
    // shown in two views lays out each with its own.
    void SetOwnerFigures(std::vector<CMapFigure> figures);
    // A layout with its painted labels (MapLabelLayout.h).
    struct CLabelLayout;
    // Layouts made so far (tests and diagnostics).
    int LabelLayoutCount() const { return m_LabelLayoutCount; }
    // The labels of the last Draw (view pixels), and after DrawLabels those it painted, and the
    // view columns and rows of its grid lines. Labels are whole, inside the view, clear of each
    // other, of ScaleBox and of the owner's marks: one that finds no room is left out. A grid label stands on the side
    // of its line where all of them stand (right of a longitude's, above a latitude's), off
    // every grid line: in the row along the top or the column along the left, else moved along
    // its line (a longitude's down, a latitude's right) to the nearest free room, and left out
    // only where none is; a place is named only when its point is in view. The
    // same map at the same scale gives the same labels on the same spots of the map wherever
    // the view stands, but for what the view's edges and the scale bar leave out.
    const std::vector<CMapLabel>& Labels() const { return m_Labels; }
    const std::vector<double>& GridColumns() const;
    const std::vector<double>& GridRows() const;
    // Label sizes, pixels: the grid's, the place names'.
    static constexpr int GridLabelPixels = 11;
    static constexpr int PlaceLabelPixels = 12;
    static constexpr int TaskLabelPixels = 12;
    // The task names drawn since the last Draw, each inside its zone and clear of Labels().
    const std::vector<CMapLabel>& TaskLabels() const { return m_TaskLabels; }
    // The site names and route numbers drawn since the last Draw.
    const std::vector<CMapLabel>& OverlayTexts() const { return m_OverlayTexts; }
    virtual int PendingCount(int = 0) const { return 0; }

    // The track of a series between two point ids (0 = open end), filtered series unless the
    // settings ask for the raw one; view null = the stored settings; overspeed: point id to the
    // exceeded limit (those segments in the speeding colour). Points falling on one view pixel
    // are drawn once; colour changes, the ends and the selected point are kept.
    void DrawPath(QPainter* dc, Device::CDataSession* raw, Device::CDataSession* filtered, int firstId, int lastId,
                  const CGPSView* view, const std::map<int, double>* overspeed);
    // A polyline through geographic points in a Windows colour (0x00BBGGRR).
    void DrawPath(QPainter* dc, const std::list<PT>& points, int color);
    void SelectPoint(const Device::CDeviceData& point);

    // Restricts a list not loaded yet to the sites in the map's area and in the view, where it
    // reaches past the map's edge.
    void AddSitesRestrictions(Site::CSitesRef* sites) const;
    // The map's sites from the database, the one with that id set apart (-1: none).
    void ShowSites(QPainter* dc, int selectedId);
    // The given sites (the benchmark and callers holding their own list).
    void ShowSites(QPainter* dc, const std::list<Site::CSite>& sites, int selectedId);
    // The route through the sites in route order.
    void ShowTravel(QPainter* dc, const std::list<Site::CSite>& sites);
    // The figures ShowTravel draws for the route: its line and a numbered mark on each site.
    static std::vector<CMapFigure> TravelFigures(const std::list<Site::CSite>& sites);
    void DrawCarTasks(QPainter* dc, Car::CCarTasksRef* tasks, int selectedId, const CGPSView* view);
    void DrawCarTask(QPainter* dc, const Car::CCarTask& task, bool selected);
    void DrawSpeedLimits(QPainter* dc, SpeedLimit::CSpeedLimitsRef* lines, int selectedId);
    // loose: the unfinished end of a line being drawn (may be null).
    void DrawSpeedLimit(QPainter* dc, const SpeedLimit::CSpeedLimitLine& line, bool selected, const PT* loose);
    // The scale bar (100 view pixels and its length) within the rectangle.
    void DrawScale(QPainter* dc, const QRect& rect);
    // Where DrawScale puts the bar and its backing box, at the bottom left of the rectangle.
    static QRect ScaleBox(const QRect& rect);
    // The bar's length as DrawScale writes it: "650 м", "65,4 км", "1500 км".
    static std::string ScaleBarText(double metres);
    // A text label at the point's position.
    void DrawTextA(QPainter* dc, const std::string& text, const Device::CDeviceData& point);

    // Decimates view positions for drawing: consecutive points that round to the same pixel
    // with the same colour collapse into one; the last point is always kept. Exposed for tests.
    struct CPixel {
        int X, Y;
        int Color;
    };
    static void AppendPixel(std::vector<CPixel>& out, double x, double y, int color);
    // The view pixels DrawPath draws for the points, decimated.
    std::vector<CPixel> DecimatePath(const std::list<PT>& points, int color) const;

private:
    void ClampZoom();
    double MinZoom() const;
    double MaxZoom() const;
    double MetresPerMapPixel(double latitude) const;
    // The part of the view the painter draws into: its clip, else the whole view.
    QRect ShownArea(QPainter* dc) const;
    void DrawDecimated(QPainter* dc, const std::vector<CPixel>& pixels, int width);
    // The labels laid out for the view, before DrawLabels leaves any out.
    const std::vector<CMapLabel>& LaidOutLabels() const;
    // The kept layout, or an empty one before the first.
    const CLabelLayout& Layout() const;
    void FillLabelLayout(CLabelLayout& layout) const;
    void DrawGrid(QPainter* dc);
    QPolygonF DrawTaskZone(QPainter* dc, const Car::CCarTask& task, bool selected);
    void DrawTaskName(QPainter* dc, const QPolygonF& zone, const QString& name, int border);

    CMapInfo m_Info;
    int m_ViewW = 640, m_ViewH = 480;
    double m_Zoom = 1.0;  // map pixels per view pixel
    PT m_Center;
    int m_SelectedPointId = 0;
    PT m_SelectedPoint;
    std::unique_ptr<CLabelLayout> m_Layout;
    int m_LabelLayoutCount = 0;
    int m_OriginX = 0, m_OriginY = 0;  // of the last Draw in its painter
    std::vector<CMapLabel> m_Labels;
    std::vector<CMapLabel> m_TaskLabels;
    std::vector<CMapLabel> m_OverlayTexts;
    std::vector<CMapFigure> m_OwnerFigures;
};

// A shared map; the default (null) handle is the "no map" value of the maps list.
class CMapPtr : public std::shared_ptr<CMap> {
public:
    CMapPtr() = default;
    CMapPtr(std::shared_ptr<CMap> map) : std::shared_ptr<CMap>(std::move(map)) {}
    int Id() const { return get() ? get()->Id() : 0; }
};

}  // namespace GPS
