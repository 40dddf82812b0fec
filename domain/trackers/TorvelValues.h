#pragma once
// Small value types of a tracker's parameter groups: the connected-inputs mask, the TR-102
// emulation settings and the link statistics; the IMEI check digit and the predicate that
// tells the link-statistics indices apart. Read and written through Torvel::CTorvel.
#include "platform/system/DateTime.h"

#include <cstdint>
#include <string>

namespace Torvel {

// One 32-bit word seen as named input bits or as the whole word; unnamed bits travel unchanged.
union CInputs {
    struct {
        std::uint32_t GasLevel1 : 1;
        std::uint32_t GasLevel2 : 1;
        std::uint32_t Temperature : 1;
        std::uint32_t GPS : 1;
        std::uint32_t GasLeading : 1;
        std::uint32_t Tachograph : 1;
        std::uint32_t FuelRate : 1;
        std::uint32_t Unnamed : 25;
    };
    std::uint32_t RawPins;

    CInputs() : RawPins(0) {}
    explicit CInputs(std::uint32_t raw) : RawPins(raw) {}

    static std::string ToString(const CInputs& inputs);
};

struct CTR102Emul {
    bool Enabled = false;
    std::string Server;
    std::int32_t Port = 20100;
    std::string IMEI;
    std::int32_t LastData = 0;
    std::int32_t Period = 3;

    bool operator==(const CTR102Emul& other) const;
    bool operator!=(const CTR102Emul& other) const { return !(*this == other); }
};

struct CStatistics {
    bool bOnline = false;
    std::uint32_t RecvBytes = 0;
    std::uint32_t SendBytes = 0;
    std::uint32_t RecvPackets = 0;
    std::uint32_t SendPackets = 0;
    System::TDateTime LastConnect;
    System::TDateTime LastData;
    std::int32_t Firmware = 0;
    std::string Balance;
    System::TDateTime BalanceDate;
    std::string Phone;
};

// Luhn check digit of an IMEI over the text's characters taken in pairs from the left; an odd
// last character is ignored, so 14 digits give the 15th.
int ImeiCheckDigit(const std::string& text);

// True for the link statistics (1003 to 1012 and 1017), which live in DeviceNetStats.
bool IsStatisticsParam(unsigned index);

// The TR-102 server a tracker uses when it names none. An installation setting: the default is
// "localhost" until the program sets the installation's value at start.
std::string DefaultTR102Server();
void SetDefaultTR102Server(const std::string& server);

}  // namespace Torvel
