/*
 * Ties together geographic minutes, map pixels and view pixels, and paints the picture's tiles
 * through them. Geographic and view positions meet in map pixels: the map's corners give the step
 * between minutes and map pixels, while the centre, the zoom and the view size place the window on
 * them. Scales in metres become a zoom and back through one factor, and the zoom is clamped
 * whenever a scale or view size is set. Draw matches the view size first, because its choice of
 * tiles depends on these conversions.
 */
#include "domain/geocanvas/Map.h"

#include "domain/geocanvas/MapLabelLayout.h"

#include "foundation/geocanvas/CacheMgr.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace GPS {

namespace {

// A half circle is 180 * 60 = 10800 minutes of arc.
constexpr double kMinutesToRadians = M_PI / 10800.0;

}  // namespace

CMap::CMap(const CMapInfo& info) : m_Info(info) {
    m_Center = PT((info.North + info.South) / 2, (info.West + info.East) / 2);
}

CMap::~CMap() = default;

void CMap::InitView(int width, int height) {
    // At least 1, since MaxZoom divides by both sides; the zoom is clamped again because its upper
    // limit depends on them.
    m_ViewW = std::max(1, width);
    m_ViewH = std::max(1, height);
    ClampZoom();
}

double CMap::MetresPerMapPixel(double) const {
    // One latitude for the whole map (its middle), so that a scale means the same zoom
    // wherever the view stands; the linear projection has no better answer anyway.
    const double midLat = (m_Info.North + m_Info.South) / 2;
    const double lonPerPx = (m_Info.East - m_Info.West) / std::max(1, m_Info.Width);
    // A minute of longitude shrinks with the cosine of the latitude: at 3600 minutes (60 degrees)
    // it is half as long. The floor of 1e-6 keeps the result off zero at a pole, as SetScale
    // divides by it.
    return lonPerPx * MetresPerMinute * std::max(1e-6, std::fabs(std::cos(midLat * kMinutesToRadians)));
}

double CMap::MetresPerPixel() const {
    return m_Zoom * MetresPerMapPixel(m_Center.Latitude());
}

double CMap::Scale() const {
    return 100.0 * MetresPerPixel();
}

double CMap::MinZoom() const {
    return 1.0 / 8.0;
}

double CMap::MaxZoom() const {
    const double overview = std::max(double(m_Info.Width) / m_ViewW, double(m_Info.Height) / m_ViewH);
    // The outer max keeps the limits in order for std::clamp: a tiny map in a large view could
    // otherwise get an upper limit below MinZoom.
    return std::max(MinZoom(), 8.0 * overview);
}

void CMap::ClampZoom() {
    // std::clamp would let a NaN through, so an unusable zoom is reset first.
    if (!std::isfinite(m_Zoom) || m_Zoom <= 0) m_Zoom = 1.0;
    m_Zoom = std::clamp(m_Zoom, MinZoom(), MaxZoom());
}

void CMap::SetScale(double metres) {
    if (!std::isfinite(metres) || metres <= 0) return;
    if (!m_Info.Scales.empty()) {
        // Nearest listed scale by ratio, so that zooming steps feel even.
        double best = m_Info.Scales.front();
        // For 220 m and a list of 100 and 400, the ratios are 2.2 and about 1.8, so 400 wins
        // although 100 is nearer by difference. A tie keeps the earlier entry.
        for (double s : m_Info.Scales)
            if (std::fabs(std::log(s / metres)) < std::fabs(std::log(best / metres))) best = s;
        metres = best;
    }
    m_Zoom = metres / (100.0 * MetresPerMapPixel(m_Center.Latitude()));
    // The range has the last word, even over a scale taken from the list.
    ClampZoom();
}

double CMap::WindowScale(const PT& p1, const PT& p2, int width, int height) const {
    const double lonPerPx = (m_Info.East - m_Info.West) / std::max(1, m_Info.Width);
    const double latPerPx = (m_Info.North - m_Info.South) / std::max(1, m_Info.Height);
    const double dx = std::fabs(p2.X() - p1.X()) / lonPerPx;
    const double dy = std::fabs(p2.Y() - p1.Y()) / latPerPx;
    // The larger ratio makes both sides fit. Two equal points give 0, which SetScale ignores.
    const double zoom = std::max(dx / std::max(1, width), dy / std::max(1, height));
    return 100.0 * zoom * MetresPerMapPixel(m_Center.Latitude());
}

double CMap::OverviewScale(int width, int height) const {
    const double zoom =
        std::max(double(m_Info.Width) / std::max(1, width), double(m_Info.Height) / std::max(1, height));
    return 100.0 * zoom * MetresPerMapPixel(m_Center.Latitude());
}

double CMap::FillScale(int width, int height) const {
    const double zoom =
        std::min(double(m_Info.Width) / std::max(1, width), double(m_Info.Height) / std::max(1, height));
    return 100.0 * zoom * MetresPerMapPixel(m_Center.Latitude());
}

double CMap::OwnScale() const {
    return 100.0 * MetresPerMapPixel(m_Center.Latitude());
}

void CMap::KeepViewInside() {
    PT c = GeoToMap(m_Center);
    auto clamp = [&](double centre, double side, double view) {
        const double half = view * m_Zoom / 2;
        // With a side of 1000, a view of 400 and a zoom of 2, half the view covers 400 map pixels
        // and the centre is held within 400..600.
        return half * 2 <= side ? std::clamp(centre, half, side - half) : centre;
    };
    c.SetX(clamp(c.X(), m_Info.Width, m_ViewW));
    c.SetY(clamp(c.Y(), m_Info.Height, m_ViewH));
    m_Center = MapToGeo(c);
}

PT CMap::GeoToMap(const PT& geo) const {
    const double lonPerPx = (m_Info.East - m_Info.West) / std::max(1, m_Info.Width);
    const double latPerPx = (m_Info.North - m_Info.South) / std::max(1, m_Info.Height);
    return PT(std::make_pair((geo.X() - m_Info.West) / lonPerPx, (m_Info.North - geo.Y()) / latPerPx));
}

PT CMap::MapToGeo(const PT& map) const {
    const double lonPerPx = (m_Info.East - m_Info.West) / std::max(1, m_Info.Width);
    const double latPerPx = (m_Info.North - m_Info.South) / std::max(1, m_Info.Height);
    return PT(std::make_pair(m_Info.West + map.X() * lonPerPx, m_Info.North - map.Y() * latPerPx));
}

PT CMap::WindowToMap(const PT& window) const {
    const PT c = GeoToMap(m_Center);
    return PT(
        std::make_pair(c.X() + (window.X() - m_ViewW / 2.0) * m_Zoom, c.Y() + (window.Y() - m_ViewH / 2.0) * m_Zoom));
}

PT CMap::MapToWindow(const PT& map) const {
    const PT c = GeoToMap(m_Center);
    return PT(std::make_pair((map.X() - c.X()) / m_Zoom + m_ViewW / 2.0, (map.Y() - c.Y()) / m_Zoom + m_ViewH / 2.0));
}

PT CMap::GeoToWindow(const PT& geo) const {
    return MapToWindow(GeoToMap(geo));
}

PT CMap::WindowToGeo(const PT& window) const {
    return MapToGeo(WindowToMap(window));
}

bool CMap::IsVisible(const PT& geo) const {
    const PT w = GeoToWindow(geo);
    return w.X() >= 0 && w.Y() >= 0 && w.X() <= m_ViewW && w.Y() <= m_ViewH;
}

void CMap::Draw(QPainter* dc, int x, int y, int width, int height, int* pending) {
    if (pending) *pending = 0;
    if (!dc) return;
    if (width != m_ViewW || height != m_ViewH) InitView(width, height);
    dc->save();
    dc->setClipRect(x, y, width, height);
    dc->translate(x, y);
    dc->fillRect(0, 0, width, height, QColor(0xE0, 0xE0, 0xE0));
    dc->setRenderHint(QPainter::SmoothPixmapTransform, m_Zoom < 1.0 || m_Zoom > 1.0);

    // Takes the finest level that needs no enlarging: zoom 5 gives level 2, whose pixels cover 4
    // map pixels, leaving a reduction by 1.25. The small addend keeps an exact power of two from
    // rounding down a level.
    int level = m_Zoom <= 1.0 ? 0 : static_cast<int>(std::floor(std::log2(m_Zoom) + 1e-9));
    level = std::clamp(level, 0, std::max(0, m_Info.Levels - 1));
    const double tileMap = double(TileSize) * (1 << level);  // map pixels per tile
    // Rounded up, so a partly filled last column or row still counts.
    const int levelW = static_cast<int>(std::ceil(m_Info.Width / double(1 << level)));
    const int levelH = static_cast<int>(std::ceil(m_Info.Height / double(1 << level)));
    const int cols = (levelW + TileSize - 1) / TileSize, rows = (levelH + TileSize - 1) / TileSize;
    const PT m0 = WindowToMap(PT(std::make_pair(0.0, 0.0)));
    const PT m1 = WindowToMap(PT(std::make_pair(double(width), double(height))));
    const int c0 = std::max(0, static_cast<int>(std::floor(m0.X() / tileMap)));
    const int c1 = std::min(cols - 1, static_cast<int>(std::floor(m1.X() / tileMap)));
    const int r0 = std::max(0, static_cast<int>(std::floor(m0.Y() / tileMap)));
    const int r1 = std::min(rows - 1, static_cast<int>(std::floor(m1.Y() / tileMap)));
    // Pairs are row first, then column. A view wholly off the map gives an empty range and so no
    // cells.
    std::vector<std::pair<int, int>> cells;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) cells.emplace_back(r, c);
    if (!cells.empty()) {
        const std::vector<QImage> tiles = CCacheMgr::Instance().Tiles(Id(), level, cells);
        const double step = double(1 << level);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const QImage& tile = tiles[i];
            // A tile that did not load leaves the grey background showing.
            if (tile.isNull()) continue;
            const double mx = cells[i].second * tileMap, my = cells[i].first * tileMap;
            // Whole-pixel edges shared by neighbours: no seams between tiles.
            const PT a = MapToWindow(PT(std::make_pair(mx, my)));
            // The tile's real size is used, as one at the right or bottom edge may be smaller than
            // TileSize.
            const PT b = MapToWindow(PT(std::make_pair(mx + tile.width() * step, my + tile.height() * step)));
            // QRect includes both corner points, so the far corner is one less than the edge,
            // which belongs to the neighbour.
            const QRect target(QPoint(int(std::lround(a.X())), int(std::lround(a.Y()))),
                               QPoint(int(std::lround(b.X())) - 1, int(std::lround(b.Y())) - 1));
            dc->drawImage(target, tile);
        }
    }
    LayOutLabels(width, height);
    // These lists cover only what is drawn after this Draw, so the previous picture's entries go.
    m_TaskLabels.clear();
    m_OverlayTexts.clear();
    m_OriginX = x;
    m_OriginY = y;
    DrawGrid(dc);
    dc->restore();
}

}  // namespace GPS
