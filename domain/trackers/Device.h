#pragma once
// Device::CDevice: a row of Devices with its open set of numbered text parameters, and the
// record of which parameters were changed or removed since the object was built or loaded,
// so that only those rows are written back. A value type; used by one thread at a time.
#include "platform/system/DateTime.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace Device {

class CDevice {
public:
    using TParams = std::map<int, std::string>;

    explicit CDevice(int id = 0);
    CDevice(const CDevice&) = default;
    CDevice& operator=(const CDevice&) = default;
    virtual ~CDevice();

    virtual void SetId(int id);
    int Id() const { return m_Id; }

    std::string Name() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }

    unsigned ParamCount() const { return static_cast<unsigned>(m_Params.size()); }
    // The n-th entry in index order; throws System::Exception when n is not below ParamCount.
    std::pair<int, std::string> ParamAt(unsigned n) const;

    std::string Param(int index, const std::string& def) const;
    int ParamAsInt(int index, int def) const;
    bool ParamAsBool(int index, bool def) const;
    // Throws the date-time conversion error when the stored text is not a date-time text.
    System::TDateTime ParamAsTime(int index, System::TDateTime def) const;

    // Quiet writes (filling from the database) are not recorded as changes.
    void SetParam(int index, const std::string& text, bool quiet);
    void SetParamAsTime(int index, System::TDateTime value, bool quiet);
    void SetParamAsFloat(int index, double value, bool quiet);
    void SetParamAsBool(int index, bool value, bool quiet);
    void SetParamAsInt(int index, int value, bool quiet);
    void SetParamAsUInt(int index, unsigned value, bool quiet);
    void SetParamAsUIntFloat(int index, unsigned value, bool quiet);

    // Entries with base <= index < base + count, keyed by index - base.
    TParams Params(int base, int count) const;
    // Writes every value at base + key; with count > 0 erases the other indices of the block.
    void SetParams(int base, const TParams& values, int count);

    std::set<int> ChangedParams() const { return m_ChangedParams; }
    std::set<int> RemovedParams() const { return m_RemovedParams; }

    // Id, name and parameters; the change sets are not compared.
    bool operator==(const CDevice& other) const;
    bool operator!=(const CDevice& other) const { return !(*this == other); }

protected:
    int m_Id;
    std::string m_Name;
    TParams m_Params;
    std::set<int> m_ChangedParams;
    std::set<int> m_RemovedParams;
};

}  // namespace Device
