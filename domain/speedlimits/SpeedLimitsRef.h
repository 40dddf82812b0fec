#pragma once
// SpeedLimit::CSpeedLimitsRef: every speed-limit line of the table SpeedLimits, with a cache of
// each line's points in earth-centred coordinates that the corridor test fills. A line's
// points travel as one comma text: width, count, then latitude and longitude of each point.
#include "domain/speedlimits/SpeedLimitLine.h"
#include "foundation/Domain/DomainsList.h"

#include <list>
#include <map>
#include <string>

namespace SpeedLimit {

class CSpeedLimitsRef : public Domain::CDomainsList<CSpeedLimitLine> {
public:
    // Longest points text the table holds.
    static constexpr std::size_t MaxPointsText = 30000;

    struct ECEF {
        double X = 0, Y = 0, Z = 0;  // metres
    };

    CSpeedLimitsRef() = default;
    ~CSpeedLimitsRef() override;

    // The line gets its id once the row is committed. Points beyond what the table holds are
    // left out at the end of the line (see StoredPointsText).
    void InsertToDB(CSpeedLimitLine* line) override;
    void RemoveFromDB(const CSpeedLimitLine& line) override;
    void UpdateDB(const CSpeedLimitLine& line) override;
    // Reloads every line and empties the ECEF cache.
    void RefreshFromDB() override;

    // "%f" of the width, of the count, then of each latitude and longitude, comma-separated.
    static std::string PointsToText(const CSpeedLimitLine& line);
    // PointsToText, shortened by whole trailing points (the count lowered to match) until it
    // fits MaxPointsText characters; never ends in a partial number.
    static std::string StoredPointsText(const CSpeedLimitLine& line);
    // Sets width and points from such a text; never fails (non-numbers read as 0, a bad or
    // negative count gives no points, a count above the pairs present gives those pairs).
    static void PointsFromText(CSpeedLimitLine& line, const std::string& text);

    std::map<int, std::list<ECEF>>& ECEFCache() { return m_ECEFCache; }

    // CalcCore's build only (defined in calccore/import/DomainAdditions.cpp).
    // Inside the line's box (borders included) and at most half its width (metres) from its
    // first point or one of its segments. Fills the cache of the line's earth-centred points
    // on first use and never renews it before the next reload. One thread at a time.
    bool IsNearLine(const GPS::PT& point, const CSpeedLimitLine& line);
    // The current line (id -1: none) while its corridor holds the point, else the first other
    // line in list order whose corridor does; End() when none.
    iterator FindNearLine(const GPS::PT& point, const CSpeedLimitLine& current);

private:
    std::map<int, std::list<ECEF>> m_ECEFCache;
};

}  // namespace SpeedLimit
