#pragma once
// Torvel::CTorvel: the tracker, the only kind of device. Adds to the device's parameters the
// car it belongs to, the calibration tables of its two level sensors, a firmware image to send
// to it, and typed access to the parameters the system defines. A value type: lists hold
// copies and dialogs edit working copies.
#include "domain/calibration/FuelRatiosRef.h"
#include "domain/trackers/DevParams.h"
#include "domain/trackers/Device.h"
#include "domain/trackers/TorvelValues.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Torvel {

// Parameter indices of a tracker.
enum : int {
    kParamIdentifier = 1000,
    kParamPathRatio = 1001,
    kParamGasStation = 1002,
    kParamFirmwareVersion = 1003,
    kParamOnline = 1004,
    kParamRecvBytes = 1005,
    kParamSendBytes = 1006,
    kParamRecvPackets = 1007,
    kParamSendPackets = 1008,
    kParamLastConnect = 1009,
    kParamLastData = 1010,
    kParamBalance = 1011,
    kParamBalanceDate = 1012,
    kParamGasRatio = 1013,
    kParamInputs = 1014,
    kParamTachRatio = 1015,
    kParamFuelRateRatio = 1016,
    kParamPhone = 1017,
    kParamReplServers = 1018,
    kParamReplTime = 1019,
    kParamTR102Enabled = 1020,
    kParamTR102Server = 1021,
    kParamTR102Port = 1022,
    kParamTR102LastData = 1023,
    kParamTR102IMEI = 1024,
    kParamTR102Period = 1025,
    kParamSettingsRequest = 1026,
    kParamRemoteChanged = 1027,
    kParamDropConnection = 1028,
    kParamAlwaysUpdate = 1029,
    kParamReportedBase = 2000,  // remote settings as the tracker reported them
    kParamWantedBase = 2500,    // remote settings as set in this program
    kParamRemoteCount = 500,
};

class CTorvel : public Device::CDevice {
public:
    using CDevParams = Torvel::CDevParams;
    using CInputs = Torvel::CInputs;
    using CTR102Emul = Torvel::CTR102Emul;
    using CStatistics = Torvel::CStatistics;
    using TFirmware = std::vector<std::uint8_t>;

    explicit CTorvel(int id = 0);
    // Copies own their parameters, sets and calibration rows; the firmware image is shared.
    CTorvel(const CTorvel&) = default;
    CTorvel& operator=(const CTorvel&) = default;
    ~CTorvel() override;

    // Rebinds both calibration tables to the new id: empty and not loaded.
    void SetId(int id) override;

    int CarId() const { return m_CarId; }
    void SetCarId(int carId) { m_CarId = carId; }
    int DeviceType() const { return 1; }

    // Tank 1 is the second sensor's table; any other value gives the first sensor's.
    Device::CFuelRatiosRef& FuelRatios(int tank);

    std::string Identifier() const;
    void SetIdentifier(const std::string& identifier);
    double PathRatio() const;
    void SetPathRatio(double value);
    bool IsGasStation() const;
    void SetGasStationOn();
    void SetGasStationOff();
    int FirmwareVersion() const;
    bool HasFirmwareVersion() const { return FirmwareVersion() != 0; }
    void SetFirmwareVersion(int version);
    double GasRatio() const;
    void SetGasRatio(double value);
    double TachRatio() const;
    void SetTachRatio(double value);
    double FuelRateRatio() const;
    void SetFuelRateRatio(double value);

    // Null when the tracker holds no image.
    std::shared_ptr<const TFirmware> FirmwareImage() const { return m_Firmware; }
    void SetFirmwareImage(const TFirmware& bytes);

    // An absent mask means every input is connected.
    CInputs Inputs() const;
    void SetInputs(const CInputs& inputs);

    // The IMEI falls back to a default built from the identifier; the default is not stored.
    CTR102Emul TR102Emul() const;
    void SetTR102Emul(const CTR102Emul& emul);

    // Throws the date-time conversion error when a stored time is not a date-time text.
    CStatistics Statistics() const;
    void SetStatistics(const CStatistics& stats);

    // Car, both calibration tables row by row, and the device part; the firmware image and
    // the change sets are not compared. Loads calibration tables that are not loaded yet.
    bool operator==(const CTorvel& other) const;
    bool operator!=(const CTorvel& other) const { return !(*this == other); }

private:
    int m_CarId = 0;
    Device::CFuelRatiosRef m_FuelRatios1;
    Device::CFuelRatiosRef m_FuelRatios2;
    std::shared_ptr<const TFirmware> m_Firmware;
};

}  // namespace Torvel
