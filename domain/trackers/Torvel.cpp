/*
 * Gives typed access to a tracker's settings and state, most of it kept as texts in the inherited
 * parameter map. Getters parse the text on each call, and setters write it back as a recorded
 * change, so only parameters whose text differs are marked. Grouped values such as the inputs, the
 * TR102 emulation and the statistics are assembled from several parameters or one and are not
 * cached. The fuel ratio lists, the firmware image and the car id are held outside the map.
 */
#include "domain/trackers/Torvel.h"

#include "foundation/Config/ParamText.h"
#include "foundation/Helper/Numeric.h"

#include <fmt/format.h>

#include <cmath>

namespace Torvel {

namespace {
// The float literal is widened, so this is the float nearest to 1e-12, not the double.
constexpr double kEps = static_cast<double>(1e-12f);
}

CTorvel::CTorvel(int id) : Device::CDevice(id), m_FuelRatios1(id, 0), m_FuelRatios2(id, 1) {}

CTorvel::~CTorvel() = default;

// The ratio lists are bound to a device id when constructed, so a new id needs new lists; nothing
// is carried over from the old ones.
void CTorvel::SetId(int id)
{
    Device::CDevice::SetId(id);
    m_FuelRatios1 = Device::CFuelRatiosRef(id, 0);
    m_FuelRatios2 = Device::CFuelRatiosRef(id, 1);
}

// Tanks count from 0. Any number other than 1 gives the first tank's list.
Device::CFuelRatiosRef& CTorvel::FuelRatios(int tank)
{
    return tank == 1 ? m_FuelRatios2 : m_FuelRatios1;
}

std::string CTorvel::Identifier() const { return Param(kParamIdentifier, ""); }
void CTorvel::SetIdentifier(const std::string& identifier) { SetParam(kParamIdentifier, identifier, false); }

double CTorvel::PathRatio() const { return Config::ParamToDouble(Param(kParamPathRatio, "")); }
void CTorvel::SetPathRatio(double value) { SetParamAsFloat(kParamPathRatio, value, false); }

bool CTorvel::IsGasStation() const
{
    // Any stored number that differs from zero by more than the tolerance counts as on, not just
    // the 1 written by SetGasStationOn.
    return !Helper::IsEqual(Config::ParamToDouble(Param(kParamGasStation, "")), 0.0, kEps);
}
void CTorvel::SetGasStationOn() { SetParamAsInt(kParamGasStation, 1, false); }
void CTorvel::SetGasStationOff() { SetParamAsInt(kParamGasStation, 0, false); }

int CTorvel::FirmwareVersion() const { return Config::ParamToInt(Param(kParamFirmwareVersion, "")); }
void CTorvel::SetFirmwareVersion(int version) { SetParamAsInt(kParamFirmwareVersion, version, false); }

double CTorvel::GasRatio() const { return Config::ParamToDouble(Param(kParamGasRatio, "")); }
void CTorvel::SetGasRatio(double value) { SetParamAsFloat(kParamGasRatio, value, false); }

// A missing parameter reads as a ratio of 1, and the fuel rate ratio below as 200; a stored empty
// text does not get these defaults.
double CTorvel::TachRatio() const { return Config::ParamToDouble(Param(kParamTachRatio, "1")); }
void CTorvel::SetTachRatio(double value) { SetParamAsFloat(kParamTachRatio, value, false); }

double CTorvel::FuelRateRatio() const { return Config::ParamToDouble(Param(kParamFuelRateRatio, "200")); }
void CTorvel::SetFuelRateRatio(double value) { SetParamAsFloat(kParamFuelRateRatio, value, false); }

void CTorvel::SetFirmwareImage(const TFirmware& bytes)
{
    // Stores a new immutable copy instead of changing the old one, so whoever still shares the
    // earlier image keeps it intact.
    m_Firmware = std::make_shared<const TFirmware>(bytes);
}

CInputs CTorvel::Inputs() const
{
    // Without a stored value the -1 becomes a mask with all 32 bits set.
    return CInputs(static_cast<std::uint32_t>(Config::ParamToInt(Param(kParamInputs, "-1"))));
}

void CTorvel::SetInputs(const CInputs& inputs) { SetParamAsUInt(kParamInputs, inputs.RawPins, false); }

CTR102Emul CTorvel::TR102Emul() const
{
    CTR102Emul e;
    // Has to be set before the server parameter is read, because it is the fallback for that read.
    e.Server = DefaultTR102Server();
    e.Enabled = ParamAsBool(kParamTR102Enabled, e.Enabled);
    e.Server = Param(kParamTR102Server, e.Server);
    e.Port = ParamAsInt(kParamTR102Port, e.Port);
    e.IMEI = Param(kParamTR102IMEI, "");
    e.LastData = ParamAsInt(kParamTR102LastData, e.LastData);
    e.Period = ParamAsInt(kParamTR102Period, e.Period);
    // Without a 15-character IMEI one is derived from the identifier: taken whole if it has 15
    // characters, otherwise built from its number. Identifier 1234 is padded to 001234, the body
    // is 01010077001234, and the check digit makes 15. A longer number keeps its first six digits.
    // The derived IMEI is not stored here, but passing the result to SetTR102Emul stores it.
    if (e.IMEI.size() != 15) {
        const std::string id = Identifier();
        if (id.size() == 15) {
            e.IMEI = id;
        } else {
            const unsigned number = static_cast<unsigned>(Config::ParamToInt(id));
            const std::string body = "01010077" + fmt::format("{:06}", number).substr(0, 6);
            e.IMEI = body + std::to_string(ImeiCheckDigit(body));
        }
    }
    return e;
}

void CTorvel::SetTR102Emul(const CTR102Emul& e)
{
    SetParamAsBool(kParamTR102Enabled, e.Enabled, false);
    SetParam(kParamTR102Server, e.Server, false);
    SetParamAsInt(kParamTR102Port, e.Port, false);
    SetParam(kParamTR102IMEI, e.IMEI, false);
    SetParamAsInt(kParamTR102LastData, e.LastData, false);
    SetParamAsInt(kParamTR102Period, e.Period, false);
}

CStatistics CTorvel::Statistics() const
{
    CStatistics s;
    s.bOnline = Config::ParamToInt(Param(kParamOnline, "")) != 0;
    s.RecvBytes = static_cast<std::uint32_t>(Config::ParamToInt(Param(kParamRecvBytes, "")));
    s.SendBytes = static_cast<std::uint32_t>(Config::ParamToInt(Param(kParamSendBytes, "")));
    s.RecvPackets = static_cast<std::uint32_t>(Config::ParamToInt(Param(kParamRecvPackets, "")));
    s.SendPackets = static_cast<std::uint32_t>(Config::ParamToInt(Param(kParamSendPackets, "")));
    s.Firmware = FirmwareVersion();
    s.Balance = Param(kParamBalance, "");
    s.Phone = Param(kParamPhone, "");
    // A missing time reads as 0.0, but a stored text that is not a date-time makes the whole call
    // throw.
    s.LastConnect = ParamAsTime(kParamLastConnect, 0.0);
    s.LastData = ParamAsTime(kParamLastData, 0.0);
    s.BalanceDate = ParamAsTime(kParamBalanceDate, 0.0);
    return s;
}

void CTorvel::SetStatistics(const CStatistics& s)
{
    SetParamAsBool(kParamOnline, s.bOnline, false);
    SetParamAsUIntFloat(kParamRecvBytes, s.RecvBytes, false);
    SetParamAsUIntFloat(kParamSendBytes, s.SendBytes, false);
    SetParamAsUIntFloat(kParamRecvPackets, s.RecvPackets, false);
    SetParamAsUIntFloat(kParamSendPackets, s.SendPackets, false);
    SetParam(kParamBalance, s.Balance, false);
    SetParam(kParamPhone, s.Phone, false);
    SetParamAsTime(kParamLastConnect, s.LastConnect, false);
    SetParamAsTime(kParamLastData, s.LastData, false);
    SetParamAsTime(kParamBalanceDate, s.BalanceDate, false);
    // The firmware version shares its parameter with SetFirmwareVersion, so saving statistics
    // overwrites the version set there.
    SetFirmwareVersion(s.Firmware);
}

bool CTorvel::operator==(const CTorvel& other) const
{
    // The firmware image is not compared: two trackers that differ only in it are equal.
    return m_CarId == other.m_CarId && m_FuelRatios1 == other.m_FuelRatios1 &&
           m_FuelRatios2 == other.m_FuelRatios2 && Device::CDevice::operator==(other);
}

}  // namespace Torvel
