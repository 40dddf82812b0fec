#pragma once
// The block of a tracker's own hardware settings (numbered 0 to 28 and 99) in typed form, its
// conversion from and to the block's texts, the splitting of list texts and the settings'
// captions. The block lives in the tracker's parameters at 2000 + n (as reported by the
// tracker) and 2500 + n (as wanted by the operator).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Torvel {

class CDevParams {
public:
    using TBlock = std::map<int, std::string>;

    CDevParams() = default;

    // Fills the fields from a block and marks which settings it gives; a setting the block
    // does not give (or a number setting given empty) keeps the field's value.
    void Load(const TBlock& block);
    // The texts of the settings marked present, and nothing else.
    TBlock Save() const;

    // Setting number -> given. A caller that changes a field marks it present.
    std::map<int, bool> Present;

    std::string Balance;
    std::uint32_t BalancePeriod = 0;
    std::string SelfNumber;
    std::string APN;
    std::string Login;
    std::string Password;
    std::uint32_t StartPause = 0;
    std::uint32_t Engine = 0;
    std::uint32_t Generator = 0;
    std::uint8_t Fuel1 = 7;
    std::uint8_t Fuel2 = 7;
    std::uint8_t Fuel3 = 7;
    std::uint8_t ImpType = 0;
    std::uint32_t ImpLow = 0;
    std::uint32_t ImpHigh = 0;
    std::uint32_t SosLevel = 0;
    bool SosNegMode = false;
    std::uint8_t AddrType = 0;
    std::string Addr;
    std::uint32_t Port = 5853;
    std::uint32_t MinSize = 0;
    std::uint8_t FirmwareAddrType = 0;
    std::string FirmwareAddr;
    std::uint32_t FirmwarePort = 5853;
    std::uint32_t FirmwarePeriod = 0;
    std::int32_t FirmwareSize = 0;
    std::uint8_t GNNS = 0;
    std::uint32_t Period = 3;
    std::int32_t HDOP = 4;
    std::uint32_t MinDistance = 10;
    std::uint32_t CheckSMS = 0;
    std::string SMSPhone;
    std::uint32_t NMEALog = 0;
    bool AutoGPRS = true;

private:
    bool IsPresent(int n) const;
};

// Splits a comma-separated list the way the tracker's list texts are written: blanks and
// control characters around items are skipped, double-quoted items may hold commas, and a
// doubled double quote inside one stands for one.
std::vector<std::string> SplitList(const std::string& text);

// Quotes one list item: enclosed in double quotes, an inner double quote doubled, so that
// SplitList gives the item back whatever it holds.
std::string QuoteListItem(const std::string& item);

// The caption of setting n; "Параметр n" (cut to 14 characters) for a setting without one.
std::string ParamCaption(unsigned n);
std::pair<std::string, std::string> ParamCaptionAndValue(int n, const std::string& value);

}  // namespace Torvel
