#include "foundation/geocanvas/GPSView.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ParamText.h"

namespace GPS {

namespace {

// Keys (relative to the base) of the fields, in the class's order.
enum Key {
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
    RestoreState(mgr.UserParams(mgr.ActiveUserId(), BaseConfig));
}

CGPSView::CGPSView(DefaultsTag) {}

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
    const CGPSView defaults{DefaultsTag{}};
    auto text = [&](int key) -> const std::string* {
        const auto found = params.find(key);
        return found == params.end() ? nullptr : &found->second;
    };
    auto asInt = [&](int key, int def) {
        const std::string* t = text(key);
        return t ? ParamToInt(*t) : def;
    };
    auto asBool = [&](int key, bool def) {
        const std::string* t = text(key);
        return t ? ParamToInt(*t) != 0 : def;
    };
    auto asText = [&](int key, const std::string& def) {
        const std::string* t = text(key);
        return t ? *t : def;
    };

    PathWidth = asInt(kPathWidth, defaults.PathWidth);
    PathColor = asInt(kPathColor, defaults.PathColor);
    NoSatColor = asInt(kNoSatColor, defaults.NoSatColor);
    ShowPoints = asBool(kShowPoints, defaults.ShowPoints);
    ShowTime = asBool(kShowTime, defaults.ShowTime);
    ShowStops = asBool(kShowStops, defaults.ShowStops);
    ShowArrows = asBool(kShowArrows, defaults.ShowArrows);
    PointPeriod = ParamAsDateTime(params, kPointPeriod, defaults.PointPeriod);
    TimeFontSize = asInt(kTimeFontSize, defaults.TimeFontSize);
    TimeFormat = asText(kTimeFormat, defaults.TimeFormat);
    CacheDir = asText(kCacheDir, defaults.CacheDir);
    OnlineColor = asInt(kOnlineColor, defaults.OnlineColor);
    OfflineColor = asInt(kOfflineColor, defaults.OfflineColor);
    SpeedingColor = asInt(kSpeedingColor, defaults.SpeedingColor);
    ShowStopJitter = asBool(kShowStopJitter, defaults.ShowStopJitter);
    ShowStopBorders = asBool(kShowStopBorders, defaults.ShowStopBorders);
    ShowCompletedTasks = asBool(kShowCompletedTasks, defaults.ShowCompletedTasks);
    RasterMode = static_cast<unsigned char>(asInt(kRasterMode, defaults.RasterMode));
    StartColor = asInt(kStartColor, defaults.StartColor);
    StopColor = asInt(kStopColor, defaults.StopColor);
    EndColor = asInt(kEndColor, defaults.EndColor);
    const std::string* distance = text(kSiteNameDistance);
    SiteNameDistance = distance ? ParamToDouble(*distance) : defaults.SiteNameDistance;
}

}  // namespace GPS
