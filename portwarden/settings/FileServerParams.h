#pragma once
// CFileServerParams: the settings of the data-receiving server (user 0, UserParams base 1400).
// The receiving server reads them as they are stored here: keys, text forms and defaults are
// fixed. Keys 1 and 4 belong to that server alone and are only carried along.
#include "foundation/Config/StorableParams.h"
#include "platform/system/DateTime.h"

class CFileServerParams : public Config::CStorableParams {
public:
    static constexpr int UserParamsBase = 1400;

    CFileServerParams() = default;

    Config::CStoredParams Params() const override;
    void RestoreState(const Config::CStoredParams& params) override;

    // Key 4 compared by its time of day only.
    bool operator==(const CFileServerParams& other) const;
    bool operator!=(const CFileServerParams& other) const { return !(*this == other); }

    int m_Port = 5853;                 // key 2
    int m_Timeout = 1000;              // key 3, ms
    System::TDateTime m_Time = 0.0;    // key 4
    int m_TR102Port = 5854;            // key 5
    int m_Key1 = 16;                   // key 1
    bool m_LogMessages = false;        // key 6
};

namespace Config {
// Time of day in the long time format ("H:mm:ss"), no date.
std::string TimeToParam(System::TDateTime value);
// A stored date-time text; a text that is no date-time is read as a plain number of days.
System::TDateTime ParamAsDateTimeOrNumber(const CStoredParams& params, int key, System::TDateTime def);
}  // namespace Config
