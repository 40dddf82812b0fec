/*
 * Holds a device's parameters as texts in a map ordered by index and notes which ones need writing
 * back. The typed setters only format their value and pass it to SetParam, which records changes;
 * SetParams records removals. Recording an index as changed takes it out of the removed set and
 * the reverse, so it is never in both.
 */
#include "domain/trackers/Device.h"

#include "foundation/Config/ParamText.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/system/Exception.h"

#include <fmt/format.h>

namespace Device {

CDevice::CDevice(int id) : m_Id(id) {}

CDevice::~CDevice() = default;

void CDevice::SetId(int id) { m_Id = id; }

// Walks the map from its start, so the cost grows with n.
std::pair<int, std::string> CDevice::ParamAt(unsigned n) const
{
    if (n >= m_Params.size())
        throw System::Exception("CDevice::ParamAt: index out of range");
    auto it = m_Params.begin();
    std::advance(it, n);
    return *it;
}

std::string CDevice::Param(int index, const std::string& def) const
{
    const auto it = m_Params.find(index);
    return it == m_Params.end() ? def : it->second;
}

// The default is turned into text and parsed like a stored value. It serves only a missing index;
// a stored empty text is parsed as it is.
int CDevice::ParamAsInt(int index, int def) const
{
    return Config::ParamToInt(Param(index, Config::IntToStr(def)));
}

bool CDevice::ParamAsBool(int index, bool def) const
{
    return Config::ParamToInt(Param(index, Config::BoolToStr(def))) != 0;
}

System::TDateTime CDevice::ParamAsTime(int index, System::TDateTime def) const
{
    const auto it = m_Params.find(index);
    if (it == m_Params.end())
        return def;
    return Helper::TextToDateTime(it->second);
}

void CDevice::SetParam(int index, const std::string& text, bool quiet)
{
    std::string& slot = m_Params[index];
    // The comparison must come before the assignment below. Writing the same text again records
    // nothing, and a quiet write leaves both sets untouched.
    if (!quiet && slot != text) {
        m_ChangedParams.insert(index);
        m_RemovedParams.erase(index);
    }
    slot = text;
}

void CDevice::SetParamAsTime(int index, System::TDateTime value, bool quiet)
{
    SetParam(index, Helper::DateTimeToText(value), quiet);
}

// Up to 17 digits before the point fit uncut: 17, the point and 20 decimals make 38.
void CDevice::SetParamAsFloat(int index, double value, bool quiet)
{
    // "%.20f" into a buffer of 39 characters.
    SetParam(index, Config::CutToChars(fmt::format("{:.20f}", value), 38), quiet);
}

void CDevice::SetParamAsBool(int index, bool value, bool quiet)
{
    SetParam(index, Config::BoolToStr(value), quiet);
}

void CDevice::SetParamAsInt(int index, int value, bool quiet)
{
    SetParam(index, Config::IntToStr(value), quiet);
}

void CDevice::SetParamAsUInt(int index, unsigned value, bool quiet)
{
    SetParam(index, Config::UIntToStr(value), quiet);
}

void CDevice::SetParamAsUIntFloat(int index, unsigned value, bool quiet)
{
    SetParam(index, Config::UIntToFloatStr(value), quiet);
}

CDevice::TParams CDevice::Params(int base, int count) const
{
    TParams result;
    // Computed in 64 bits so that a block near the top of the int range does not overflow. A count
    // of 0 puts the end below base and gives an empty result.
    const long long last = static_cast<long long>(base) + count - 1;
    for (auto it = m_Params.lower_bound(base); it != m_Params.end() && it->first <= last; ++it)
        result.emplace(it->first - base, it->second);
    return result;
}

void CDevice::SetParams(int base, const TParams& values, int count)
{
    for (const auto& [key, text] : values)
        SetParam(base + key, text, false);
    // Only indices that existed are recorded as removed. With base 2500, keys 1 and 3 and a count
    // of 4, the entries 2500 and 2502 go.
    for (int k = 0; k < count; ++k) {
        if (values.count(k))
            continue;
        const int index = base + k;
        if (m_Params.erase(index)) {
            m_ChangedParams.erase(index);
            m_RemovedParams.insert(index);
        }
    }
}

bool CDevice::operator==(const CDevice& other) const
{
    return m_Id == other.m_Id && m_Name == other.m_Name && m_Params == other.m_Params;
}

}  // namespace Device
