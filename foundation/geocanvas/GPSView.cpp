/*
 * Moves the map's drawing settings between typed fields and the numbered text parameters of a
 * user. Construction loads the active user's parameters and passes them to RestoreState, which
 * fills the stored fields and takes the class default where a parameter is absent. Params goes the
 * other way and writes out the full set. The two must name the same keys with matching
 * conversions, so a new setting needs a key, a line in each and a default in the class.
 */
#include "foundation/geocanvas/GPSView.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ParamText.h"

namespace GPS {

namespace {

// Keys (relative to the base) of the fields, in the class's order.
enum Key {
    // Stored values are found by these numbers, which run on from 1: kCacheDir is 11 and
    // kSiteNameDistance 22. New keys belong at the end; inserting or reordering would make values
    // already stored turn up in other fields.
    kPathWidth = 1,
    kPathColor,
    kNoSatColor,
    kShowPoints,
    kShowTime,
    kShowStops,
    kShowArrows,
    kPointPeriod,
    kTimeFontSize,
    kTimeFormat,
    kCacheDir,
    kOnlineColor,
    kOfflineColor,
    kSpeedingColor,
    kShowStopJitter,
    kShowStopBorders,
    kShowCompletedTasks,
    kRasterMode,
    kStartColor,
    kStopColor,
    kEndColor,
    kSiteNameDistance
};

}  // namespace

CGPSView::CGPSView() : CGPSView(Config::CConfigMgr::Instance()) {}

CGPSView::CGPSView(Config::CConfigMgr& mgr) {
    // The field initialisers have already run, so ShowRawData, which is not stored, keeps its
    // default. The virtual call inside a constructor reaches this class's own version.
    RestoreState(mgr.UserParams(mgr.ActiveUserId(), BaseConfig));
}

// Leaves the field initialisers as they are. RestoreState depends on this constructor: building
// its defaults with the ordinary one would call RestoreState again without end.
CGPSView::CGPSView(DefaultsTag) {}

// Returns the stored fields in full, including those still at their defaults. ShowRawData is left
// out on purpose, as it lasts only as long as the object.
Config::CStoredParams CGPSView::Params() const {
    using namespace Config;
    return {
        {kPathWidth, IntToStr(PathWidth)},
        {kPathColor, IntToStr(PathColor)},
        {kNoSatColor, IntToStr(NoSatColor)},
        {kShowPoints, BoolToStr(ShowPoints)},
        {kShowTime, BoolToStr(ShowTime)},
        {kShowStops, BoolToStr(ShowStops)},
        {kShowArrows, BoolToStr(ShowArrows)},
        {kPointPeriod, DateTimeToParam(PointPeriod)},
        {kTimeFontSize, IntToStr(TimeFontSize)},
        {kTimeFormat, TimeFormat},
        {kCacheDir, CacheDir},
        {kOnlineColor, IntToStr(OnlineColor)},
        {kOfflineColor, IntToStr(OfflineColor)},
        {kSpeedingColor, IntToStr(SpeedingColor)},
        {kShowStopJitter, BoolToStr(ShowStopJitter)},
        {kShowStopBorders, BoolToStr(ShowStopBorders)},
        {kShowCompletedTasks, BoolToStr(ShowCompletedTasks)},
        {kRasterMode, IntToStr(RasterMode)},
        {kStartColor, IntToStr(StartColor)},
        {kStopColor, IntToStr(StopColor)},
        {kEndColor, IntToStr(EndColor)},
        {kSiteNameDistance, FloatToStr(SiteNameDistance)},
    };
}

void CGPSView::RestoreState(const Config::CStoredParams& params) {
    using namespace Config;
    // A missing parameter falls back to the class default, not to the object's present value, so
    // restoring an empty set resets the stored fields.
    const CGPSView defaults{DefaultsTag{}};
    PathWidth = ParamAsInt(params, kPathWidth, defaults.PathWidth);
    PathColor = ParamAsInt(params, kPathColor, defaults.PathColor);
    NoSatColor = ParamAsInt(params, kNoSatColor, defaults.NoSatColor);
    ShowPoints = ParamAsBool(params, kShowPoints, defaults.ShowPoints);
    ShowTime = ParamAsBool(params, kShowTime, defaults.ShowTime);
    ShowStops = ParamAsBool(params, kShowStops, defaults.ShowStops);
    ShowArrows = ParamAsBool(params, kShowArrows, defaults.ShowArrows);
    PointPeriod = ParamAsDateTime(params, kPointPeriod, defaults.PointPeriod);
    TimeFontSize = ParamAsInt(params, kTimeFontSize, defaults.TimeFontSize);
    TimeFormat = ParamAsText(params, kTimeFormat, defaults.TimeFormat);
    // The default is empty, which CCacheMgr takes as no folder cache.
    CacheDir = ParamAsText(params, kCacheDir, defaults.CacheDir);
    OnlineColor = ParamAsInt(params, kOnlineColor, defaults.OnlineColor);
    OfflineColor = ParamAsInt(params, kOfflineColor, defaults.OfflineColor);
    SpeedingColor = ParamAsInt(params, kSpeedingColor, defaults.SpeedingColor);
    ShowStopJitter = ParamAsBool(params, kShowStopJitter, defaults.ShowStopJitter);
    ShowStopBorders = ParamAsBool(params, kShowStopBorders, defaults.ShowStopBorders);
    ShowCompletedTasks = ParamAsBool(params, kShowCompletedTasks, defaults.ShowCompletedTasks);
    // The field is one byte, so just the low 8 bits of the stored number survive: 3 stays 3, while
    // 257 would become 1.
    RasterMode = static_cast<unsigned char>(ParamAsInt(params, kRasterMode, defaults.RasterMode));
    StartColor = ParamAsInt(params, kStartColor, defaults.StartColor);
    StopColor = ParamAsInt(params, kStopColor, defaults.StopColor);
    EndColor = ParamAsInt(params, kEndColor, defaults.EndColor);
    // Looked up by hand, with the same rule as the fields above: a stored text is converted, and
    // an absent one gives the default of -500.
    const auto distance = params.find(kSiteNameDistance);
    SiteNameDistance = distance != params.end() ? ParamToDouble(distance->second) : defaults.SiteNameDistance;
}

}  // namespace GPS
