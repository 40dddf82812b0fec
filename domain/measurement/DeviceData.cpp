/*
 * Holds one measurement point: several setters round readings to fixed steps, and speed, combined
 * level and consumption are worked out from the results. SetPath and SetTimePeriod both refresh
 * the stored speed, so a speed given through SetSpeed stays only if neither runs after it. Missing
 * height and temperature are marked by special values rather than flags. The free functions at the
 * end turn column values into 32-bit counts and back through the kScales table, whose defaults for
 * height and temperature are those same special values.
 */
#include "domain/measurement/DeviceData.h"

#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Numeric.h"
#include "platform/system/CivilDate.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Device {

namespace {

// 1e-12 as the single-precision constant the comparisons have always used.
constexpr double kEpsilon = static_cast<double>(1e-12f);

bool IsEqual(double a, double b) {
    return Helper::IsEqual(a, b, kEpsilon);
}

// The run time's date-and-time text: "dd.mm.yyyy" and, unless midnight, " hh:mm:ss".
std::string DateTimeText(double value) {
    const double whole = std::trunc(value);
    // The fraction is taken as a magnitude because a negative date still counts its time of day
    // forwards: -1.25 is 06:00 on day -1.
    double frac = std::fabs(value - whole);
    const System::CCivilDate c = System::CivilFromDays(static_cast<long long>(whole) - System::kUnixEpochDay);
    const long long y = c.year;
    const unsigned m = c.month, d = c.day;
    long long ms = std::llround(frac * 86400000.0);
    // A fraction just below 1 can round up to a full day; the cap prints 23:59:59 instead of
    // 24:00:00 on the same date.
    if (ms >= 86400000) ms = 86399999;
    const long long secs = ms / 1000;
    char buf[64];
    if (secs == 0)
        std::snprintf(buf, sizeof buf, "%02u.%02u.%04lld", d, m, y);
    else
        std::snprintf(buf, sizeof buf, "%02u.%02u.%04lld %lld:%02lld:%02lld", d, m, y, secs / 3600, secs / 60 % 60,
                      secs % 60);
    return buf;
}

// ColumnScale indexes this table by enum value, so the rows must stand in the order of
// EScaledColumn.
const CColumnScale kScales[] = {
    {"Longitude", 0.00001, 1 / 0.00001, 0, 3},
    {"Latitude", 0.00001, 1 / 0.00001, 0, 3},
    {"Height", 0.01, 1 / 0.01, -10000000 * 0.01, 3},
    {"Temperature", 0.001, 1 / 0.001, 300000 * 0.001, 2},
    {"GasLevel", 0.001, 1 / 0.001, 0, 0},
    {"GasLevel2", 0.001, 1 / 0.001, 0, 1},
    {"RawLevel1", 1, 1, 0, 0},
    {"RawLevel2", 1, 1, 0, 1},
    {"GasLeading", 0.001, 1 / 0.001, 0, 4},
    {"RawGasLeading", 1, 1, 0, -1},
    {"RawTachPulses", 1, 1, 0, -1},
    {"Tachograph", 1, 1, 0, 5},
    {"FuelRate", 0.001, 1 / 0.001, 0, 6},
    {"RawFuelRate", 1, 1, 0, -1},
    {"HDOP", 0.1, 1 / 0.1, 0, 3},
    {"RawAInput1", 1, 1, 0, -1},
};
// Catches a row added without its enumerator or the reverse, but not two rows in the wrong order.
static_assert(sizeof kScales / sizeof kScales[0] == static_cast<size_t>(EScaledColumn::Count));

}  // namespace

double CalcSpeed(double pathMetres, int periodSeconds) {
    // The factor 3.6 turns metres per second into km/h: 100 m in 10 s gives 36.
    return periodSeconds == 0 ? 0.0 : pathMetres * 3.6 / periodSeconds;
}

CDeviceData::CDeviceData(int id) : m_Id(id) {}

void CDeviceData::SetTimePeriod(int seconds) {
    // Storing 1 for 0 keeps the period usable as a divisor here and in CostPerHour.
    m_TimePeriod = seconds == 0 ? 1 : seconds;
    m_Speed = CalcSpeed(m_Path, m_TimePeriod);
}

System::TDateTime CDeviceData::TimePeriodAsTime() const {
    const int s = m_TimePeriod;
    const int days = s / 86400;
    // For example, 90061 seconds split into 1 day and 01:01:01, which becomes 1 plus 3661/86400.
    const int h = s / 3600 % 24, m = s % 3600 / 60, sec = s % 60;
    const double tod = (h * 3600.0 + m * 60.0 + sec) / 86400.0;
    return days >= 0 ? days + tod : days - tod;
}

void CDeviceData::SetPath(const double& metres) {
    // The speed below is computed from the rounded metres, so it agrees with what Path returns.
    m_Path = Helper::RoundToStep(metres, 0.001);
    m_Speed = CalcSpeed(m_Path, m_TimePeriod);
}

void CDeviceData::SetLevel1(const double& litres) {
    m_Level1 = Helper::RoundToStep(litres, 0.001);
}
void CDeviceData::SetLevel2(const double& litres) {
    m_Level2 = Helper::RoundToStep(litres, 0.001);
}

double CDeviceData::Level() const {
    const double sum = m_Level1 + m_Level2;
    // With readings of 40 and 42 the level is 82, or 41 once SetTwoDut was called; the consumption
    // figures follow this choice.
    return m_TwoDut ? sum / 2 : sum;
}

void CDeviceData::SetLatitude(const double& minutes) {
    // The step equals the Scale of the Latitude row in kScales, so the value already lies on the
    // grid that ToStoredInt writes. One step is roughly 2 cm on the ground.
    m_Latitude = Helper::RoundToStep(minutes, 0.00001);
}
void CDeviceData::SetLongitude(const double& minutes) {
    m_Longitude = Helper::RoundToStep(minutes, 0.00001);
}

bool CDeviceData::IsValidGPS() const {
    // Both coordinates must be more than one minute of arc from zero, so the initial 0, 0 fails,
    // and so does any point that close to the equator or the prime meridian.
    return std::fabs(m_Longitude) > 1 && std::fabs(m_Latitude) > 1;
}

void CDeviceData::SetHeight(const double& metres) {
    m_Height = Helper::RoundToStep(metres, 0.01);
}
bool CDeviceData::IsHeightValid() const {
    return !IsEqual(m_Height, -100000);
}
void CDeviceData::ResetHeight() {
    m_Height = -100000;
}

bool CDeviceData::IsTemperatureValid() const {
    return !IsEqual(m_Temperature, 300);
}

void CDeviceData::SetGasLeading(const double& litres) {
    m_GasLeading = Helper::RoundToStep(litres, 0.001);
}
void CDeviceData::SetFuelRate(const double& value) {
    m_FuelRate = Helper::RoundToStep(value, 0.001);
}

double CDeviceData::RawValue(unsigned kind) const {
    // The kind numbers are a contract with callers and have gaps at 3 and 4; SetRawValue must keep
    // the same mapping.
    switch (kind) {
        case 0:
            return m_RawLevel1;
        case 1:
            return m_RawLevel2;
        case 2:
            return m_RawPath;
        case 5:
            return m_RawGasLeading;
        case 6:
            return m_RawTachPulses;
        case 7:
            return m_RawFuelRate;
        case 8:
            return m_RawAInput1;
        default:
            return 0;
    }
}

void CDeviceData::SetRawValue(unsigned kind, const double& value) {
    switch (kind) {
        case 0:
            m_RawLevel1 = value;
            break;
        case 1:
            m_RawLevel2 = value;
            break;
        case 2:
            m_RawPath = value;
            break;
        case 5:
            m_RawGasLeading = value;
            break;
        case 6:
            m_RawTachPulses = value;
            break;
        case 7:
            m_RawFuelRate = value;
            break;
        case 8:
            m_RawAInput1 = value;
            break;
        default:
            break;
    }
}

bool CDeviceData::HasRecvDate() const {
    // Only the day part counts: a value holding just a time of day, such as 0.5, is taken as no
    // date.
    return std::trunc(m_RecvDate.Val) != 0;
}

double CDeviceData::CostPerKm(const double& prevLevel) const {
    const double drop = prevLevel - Level();
    // With no distance the ratio has no finite value, so the largest double stands in, negative
    // when the level rose.
    double result = drop < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    // The factor 1000 turns metres into kilometres: a drop of 1.5 litres over 15000 m gives 0.1. A
    // rise in level gives a negative figure.
    if (!IsEqual(m_Path, 0)) result = drop * 1000 / m_Path;
    // This test must come last, so that an unchanged level gives 0 even when no distance was
    // covered.
    if (IsEqual(Level(), prevLevel)) result = 0;
    return result;
}

double CDeviceData::CostPerHour(const double& prevLevel) const {
    if (IsEqual(static_cast<double>(m_TimePeriod), 0)) return 0;
    // A drop of 1.5 litres in 600 seconds gives 9 litres per hour.
    return (prevLevel - Level()) * 3600 / m_TimePeriod;
}

bool CDeviceData::IsEqualValues(const CDeviceData& o) const {
    if (!Helper::IsEqualDateTime(m_Time, o.m_Time)) return false;
    // The two arrays are compared index by index, so a new field must go into both at the same
    // place. The archived flag is left out as well, so a live point and its archived twin can
    // match.
    const double a[] = {m_Path,     m_Level1,        m_Level2,        m_Longitude,   m_Latitude,
                        m_Height,   m_Temperature,   m_GasLeading,    m_RawLevel1,   m_RawLevel2,
                        m_RawPath,  m_RawGasLeading, m_RawTachPulses, m_Tachograph,  m_RawFuelRate,
                        m_FuelRate, m_HDOP,          m_RawAInput1,    m_RecvDate.Val};
    const double b[] = {o.m_Path,     o.m_Level1,        o.m_Level2,        o.m_Longitude,   o.m_Latitude,
                        o.m_Height,   o.m_Temperature,   o.m_GasLeading,    o.m_RawLevel1,   o.m_RawLevel2,
                        o.m_RawPath,  o.m_RawGasLeading, o.m_RawTachPulses, o.m_Tachograph,  o.m_RawFuelRate,
                        o.m_FuelRate, o.m_HDOP,          o.m_RawAInput1,    o.m_RecvDate.Val};
    for (size_t i = 0; i < sizeof a / sizeof a[0]; ++i)
        if (!IsEqual(a[i], b[i])) return false;
    return m_Sattelites == o.m_Sattelites && m_TimePeriod == o.m_TimePeriod && m_Engine == o.m_Engine &&
           m_MotoHours == o.m_MotoHours && m_TwoDut == o.m_TwoDut;
}

bool CDeviceData::operator==(const CDeviceData& other) const {
    // Adds the row id to the value comparison; a CopyAsNew result therefore differs from a source
    // whose id is not 0, though IsEqualValues still matches them.
    return m_Id == other.m_Id && IsEqualValues(other);
}

CDeviceData CDeviceData::CopyAsNew() const {
    CDeviceData copy(*this);
    copy.SetId(0);
    // The flag must be cleared along with the id, because an archived point is never written.
    copy.SetArchived(false);
    return copy;
}

std::string CDeviceData::ToString() const {
    char buf[4096];
    // The arguments must follow the format string in order and type, since a mismatch is undefined
    // behaviour. Text beyond the buffer is cut off by snprintf, and the temporary date strings
    // live until the call ends.
    std::snprintf(buf, sizeof buf,
                  "CDeviceData:\n{\n    Id:            %d\n    Time:          %s\n    Path:          %f\n"
                  "    TimePeriod:    %d\n    Level1:        %f\n    Level2:        %f\n"
                  "    Engine:        %d\n    MotoHours:     %d\n    Latitude:      %f\n"
                  "    Longitude:     %f\n    Height:        %f\n    Temperature:   %f\n"
                  "    GasLeading:    %f\n    RawLevel1:     %f\n    RawLevel2:     %f\n"
                  "    RawPath:       %f\n    RawGasLeading: %f\n    RawTachPulses: %f\n"
                  "    RawAInput1:    %f\n    Tachograph:    %f\n    FuelRate:      %f\n"
                  "    RawFuelRate:   %f\n    Speed:         %f\n    HDOP:          %f\n"
                  "    Sattelites:    %d\n    TwoDut:        %d\n    RecvDate:      %s\n}\n",
                  m_Id, DateTimeText(m_Time).c_str(), m_Path, m_TimePeriod, m_Level1, m_Level2, m_Engine ? 1 : 0,
                  m_MotoHours ? 1 : 0, m_Latitude, m_Longitude, m_Height, m_Temperature, m_GasLeading, m_RawLevel1,
                  m_RawLevel2, m_RawPath, m_RawGasLeading, m_RawTachPulses, m_RawAInput1, m_Tachograph, m_FuelRate,
                  m_RawFuelRate, m_Speed, m_HDOP, m_Sattelites, m_TwoDut ? 1 : 0, DateTimeText(m_RecvDate).c_str());
    return buf;
}

const CColumnScale& ColumnScale(EScaledColumn column) {
    // There is no bounds check: the Count enumerator is not a column and must not be passed.
    return kScales[static_cast<size_t>(column)];
}

int32_t ToStoredInt(EScaledColumn column, const double& value) {
    double scaled = value * ColumnScale(column).Reciprocal;
    // At a scale of 0.001, 12.3456 becomes 12345.6, then 12346.09, and is stored as 12346; 12.3454
    // ends as 12345.
    scaled = std::trunc(scaled + (scaled > 0 ? 0.49 : -0.49));
    // A value the column cannot hold is an error, never a wrapped or clipped number.
    if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) {
        // The range test is written negated so that NaN, which fails both comparisons, also lands
        // here. Seventeen digits identify the offending double exactly.
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", value);
        Except::RaiseError("Значение не помещается в столбец " + std::string(ColumnScale(column).Column), text, 0);
    }
    // The cast must stay behind the range check, as converting an out-of-range double to an
    // integer is undefined.
    return static_cast<int32_t>(scaled);
}

double FromStoredInt(EScaledColumn column, int32_t stored) {
    return stored * ColumnScale(column).Scale;
}

}  // namespace Device
