/*
 * Converts the receiving server's settings to and from numbered text parameters. Params and
 * RestoreState must use the same key for the same field, since the number is the only link between
 * them.
 */
#include "portwarden/settings/FileServerParams.h"

#include "foundation/Config/ParamText.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/system/Exception.h"

#include <cstdio>

namespace Config {

// Drops the date and leaves the hour unpadded: 0.25 becomes "6:00:00".
std::string TimeToParam(System::TDateTime value) {
    const Helper::DateTimeParts t = Helper::DecodeDateTime(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", t.Hour, t.Minute, t.Second);
    return buf;
}

System::TDateTime ParamAsDateTimeOrNumber(const CStoredParams& params, int key, System::TDateTime def) {
    try {
        return ParamAsDateTime(params, key, def);
    } catch (const System::Exception&) {
        // Reached when the text does not parse as a date-time; "0.25" is then taken as a quarter
        // of a day, 6:00.
        return ParamToDouble(params.at(key));
    }
}

}  // namespace Config

Config::CStoredParams CFileServerParams::Params() const {
    return {{1, Config::IntToStr(m_Key1)},
            {2, Config::IntToStr(m_Port)},
            {3, Config::IntToStr(m_Timeout)},
            {4, Config::TimeToParam(m_Time)},
            {5, Config::IntToStr(m_TR102Port)},
            {6, Config::BoolToStr(m_LogMessages)}};
}

void CFileServerParams::RestoreState(const Config::CStoredParams& params) {
    // A default-constructed object supplies the fallbacks, so the defaults stay in one place, the
    // header: m_Port falls back to 5853.
    const CFileServerParams d;
    m_Key1 = Config::ParamAsInt(params, 1, d.m_Key1);
    m_Port = Config::ParamAsInt(params, 2, d.m_Port);
    m_Timeout = Config::ParamAsInt(params, 3, d.m_Timeout);
    m_Time = Config::ParamAsDateTimeOrNumber(params, 4, d.m_Time);
    m_TR102Port = Config::ParamAsInt(params, 5, d.m_TR102Port);
    m_LogMessages = Config::ParamAsBool(params, 6, false);
}

bool CFileServerParams::operator==(const CFileServerParams& other) const {
    return m_Port == other.m_Port && m_Timeout == other.m_Timeout && Helper::IsSameTimeOfDay(m_Time, other.m_Time) &&
           m_TR102Port == other.m_TR102Port && m_Key1 == other.m_Key1 && m_LogMessages == other.m_LogMessages;
}
