#pragma once
// GPS::CGPSView: how the map draws a track, the active user's settings in UserParams at base
// 1700. A new object holds the active user's stored settings.
#include "foundation/Config/StorableParams.h"
#include "platform/system/DateTime.h"

#include <string>

namespace Config {
class CConfigMgr;
}

namespace GPS {

class CGPSView : public Config::CStorableParams {
public:
    static constexpr int BaseConfig = 1700;

    // Loads the active user's settings from the process's configuration manager.
    CGPSView();
    // Loads them from the given manager (not owned; tests).
    explicit CGPSView(Config::CConfigMgr& mgr);
    // Defaults only, no database access.
    struct DefaultsTag {};
    explicit CGPSView(DefaultsTag);

    Config::CStoredParams Params() const override;
    void RestoreState(const Config::CStoredParams& params) override;

    // Colours are Windows colour values (0x00BBGGRR).
    int PathWidth = 2;
    int PathColor = 0xFF0000;
    int NoSatColor = 0x0000FF;
    bool ShowPoints = true;
    bool ShowTime = false;
    bool ShowStops = true;
    bool ShowArrows = false;
    System::TDateTime PointPeriod = 0.0;  // span between shown points
    int TimeFontSize = 8;
    std::string TimeFormat = "hh:nn:ss";
    std::string CacheDir;  // folder of the map cache
    int OnlineColor = 0x00FF00;
    int OfflineColor = 0x808080;
    int SpeedingColor = 0x0000FF;
    bool ShowStopJitter = false;
    bool ShowStopBorders = false;
    bool ShowCompletedTasks = true;
    unsigned char RasterMode = 1;  // 1 sharper, 3 smoothed
    int StartColor = 0x008000;
    int StopColor = 0x00FFFF;
    int EndColor = 0x0000FF;
    double SiteNameDistance = -500.0;  // metres; negative = off

    // Not stored: the track of the raw series instead of the filtered one.
    bool ShowRawData = false;

    // The names the map window, the views and the reports read the stored fields by.
    const std::string& DateTimeFormat() const { return TimeFormat; }
    int TrackColor() const { return PathColor; }
    bool ShowStopovers() const { return ShowStops; }
    // Within this distance (metres) the nearest site not holding a point is still named;
    // negative: no limit. One field, two spellings.
    double MaxSiteNearest() const { return SiteNameDistance; }
    double MaxSiteNearst() const { return SiteNameDistance; }
};

}  // namespace GPS
