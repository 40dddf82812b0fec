/*
 * Keeps speed-limit lines in the table SpeedLimits, with the width and the points packed into one
 * text column. Writing goes through StoredPointsText, which drops trailing points until the text
 * fits; reading goes through PointsFromText, which takes what it can use and has the line rebuild
 * its box. Both texts come from TextOf, which writes the count and the points from the same
 * number, so a shortened text still reads back consistently.
 */
#include "domain/speedlimits/SpeedLimitsRef.h"

#include "foundation/Config/ParamText.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/Helper/Text.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace SpeedLimit {

namespace {

double ItemAsNumber(const std::string& item) {
    return static_cast<double>(Helper::StrToDouble(item.c_str()));
}

// The count as the C runtime's strtoul reads it with a 32-bit unsigned long (a value beyond
// 32 bits saturates, a negated one wraps), seen as a signed 32-bit number.
int32_t ItemAsCount(const std::string& item) {
    // The count is stored in float form, such as "3.000000"; parsing stops at the decimal point
    // and gives 3.
    unsigned long value = std::strtoul(item.c_str(), nullptr, 10);
    // Matters where unsigned long is wider than 32 bits: 5000000000 becomes 0xFFFFFFFF and returns
    // as -1, which yields no points. A negated value is excluded because its low 32 bits are
    // already right: "-2" gives -2.
    if (item.find('-') == std::string::npos && value > 0xFFFFFFFFul) value = 0xFFFFFFFFul;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// One point at 3345.5, 2256.25 with width 10 gives "10.000000,1.000000,3345.500000,2256.250000".
std::string TextOf(double width, const std::list<GPS::PT>& points, std::size_t count) {
    std::string text = Config::FloatToStr(width) + "," + Config::UIntToFloatStr(static_cast<unsigned>(count));
    std::size_t i = 0;
    for (auto it = points.begin(); it != points.end() && i < count; ++it, ++i)
        text += "," + Config::FloatToStr(it->Latitude()) + "," + Config::FloatToStr(it->Longitude());
    return text;
}

}  // namespace

CSpeedLimitsRef::~CSpeedLimitsRef() {
    m_ECEFCache.clear();
}

std::string CSpeedLimitsRef::PointsToText(const CSpeedLimitLine& line) {
    return TextOf(line.Width(), line.Points(), line.Points().size());
}

std::string CSpeedLimitsRef::StoredPointsText(const CSpeedLimitLine& line) {
    std::string text = PointsToText(line);
    if (text.size() <= MaxPointsText) return text;
    // Each point takes at least 18 characters, so the search starts near the answer.
    std::size_t count = line.Points().size();
    const std::size_t excess = text.size() - MaxPointsText;
    // A cautious first cut that spares most of the rebuilding: an ordinary point takes about 24
    // characters, fewer than the 40 assumed. With 400 characters too many, 10 points go at once
    // (240 characters) and the loop below drops about 7 more. The comparison keeps the unsigned
    // count from wrapping below 0.
    count = count > excess / 40 ? count - excess / 40 : 0;
    text = TextOf(line.Width(), line.Points(), count);
    while (text.size() > MaxPointsText && count > 0) text = TextOf(line.Width(), line.Points(), --count);
    return text;
}

void CSpeedLimitsRef::PointsFromText(CSpeedLimitLine& line, const std::string& text) {
    const std::vector<std::string> items = Helper::SplitCommaText(text);
    if (!items.empty()) line.SetWidth(ItemAsNumber(items[0]));
    const int32_t count = items.size() >= 2 ? ItemAsCount(items[1]) : 0;
    // Width and count take the first two items; a last latitude without its longitude is ignored.
    // With 8 items and a count of 5 there are 3 pairs, so 3 points are read.
    const long long pairs = items.size() > 2 ? static_cast<long long>((items.size() - 2) / 2) : 0;
    const long long take = std::min<long long>(count, pairs);
    std::list<GPS::PT> points;
    for (long long i = 0; i < take; ++i) {
        GPS::PT p;
        p.SetLatitude(ItemAsNumber(items[2 * i + 2]));
        p.SetLongitude(ItemAsNumber(items[2 * i + 3]));
        points.push_back(p);
    }
    // Called even for an empty list, so that the line's former points and box do not survive.
    line.SetPoints(points);
}

void CSpeedLimitsRef::InsertToDB(CSpeedLimitLine* line) {
    int id = -1;
    DB::InWritePlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " insert into SpeedLimits( IDs,                                Descript,                           "
            "MaxSpeed,                           Points )            values ( GEN_ID( SpeedLimitsGen, 1 ),         "
            "            :Descript,                         :MaxSpeed,                      :Points )  returning IDs ");
        sql.ParamByName("Descript").SetAsString(Helper::ToAnsiString(line->Descript(), 256));
        sql.ParamByName("MaxSpeed").SetAsDouble(line->MaxSpeed());
        // The row may hold fewer points than the object, which keeps them all; the shorter line
        // shows after a reload.
        sql.ParamByName("Points").SetAsString(StoredPointsText(*line));
        sql.ExecQuery();
        id = sql.FieldByName("IDs").AsInteger();
        sql.Close();
    });
    line->SetId(id);
}

void CSpeedLimitsRef::RemoveFromDB(const CSpeedLimitLine& line) {
    DB::InWritePlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" DELETE FROM SpeedLimits WHERE IDs = :IDs ");
        sql.ParamByName("IDs").SetAsInteger(line.Id());
        sql.ExecQuery();
    });
}

void CSpeedLimitsRef::UpdateDB(const CSpeedLimitLine& line) {
    DB::InWritePlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " update SpeedLimits set Descript = :Descript,                         MaxSpeed = :MaxSpeed,             "
            "            Points   = :Points     where IDs = :IDs;                ");
        sql.ParamByName("Descript").SetAsString(Helper::ToAnsiString(line.Descript(), 256));
        sql.ParamByName("MaxSpeed").SetAsDouble(line.MaxSpeed());
        sql.ParamByName("Points").SetAsString(StoredPointsText(line));
        sql.ParamByName("IDs").SetAsInteger(line.Id());
        sql.ExecQuery();
    });
}

void CSpeedLimitsRef::RefreshFromDB() {
    Clear();
    // The cache was worked out from the points of the items just cleared; kept, it would have
    // corridor tests run on the old geometry.
    m_ECEFCache.clear();
    DB::InReadPlain([&](TIBTransaction* tr) {
        TIBQuery query(tr);
        query.SetSQL(" SELECT * FROM SpeedLimits order by IDs");
        query.Open();
        for (; !query.Eof(); query.Next()) {
            CSpeedLimitLine line;
            line.SetId(query.FieldByName("IDs").AsInteger());
            line.SetDescript(query.FieldByName("Descript").AsString());
            line.SetMaxSpeed(query.FieldByName("MaxSpeed").AsDouble());
            // Sets the width too, which has no column of its own.
            PointsFromText(line, query.FieldByName("Points").AsString());
            AppendItem(line);
        }
        query.Close();
    });
}

}  // namespace SpeedLimit
