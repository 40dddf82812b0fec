#pragma once
// Device::CFilterParams: one car's settings for cleaning its measurement series (CarParams at
// base 0, keys 14 and 20..31): the smoothing window, the GPS drift windows, the acceleration
// limit, the spike window, and the engine and moto-hour modes. A plain value.
#include "foundation/Config/StorableParams.h"
#include "platform/system/DateTime.h"

#include <string>

namespace Device {

class CFilterParams : public Config::CStorableParams {
public:
    static constexpr int BaseConfig = 0;

    enum EKey {
        kMaxTimeInterval = 14,
        kPrevGPSTime = 20,
        kPrevGPSCount = 21,
        kNextGPSTime = 22,
        kNextGPSCount = 23,
        kMinAccelTime = 24,
        kSpikePoints = 25,
        kEngineThreshold = 26,
        kIgnitionPoints = 27,
        kEngineMode = 28,
        kSpareFlag = 29,
        kMotoHoursMode = 30,
        kMotoHoursThreshold = 31,
    };

    // 23:59:59.999 in days: the widest smoothing window (just under one day).
    static constexpr double DefaultMaxTimeInterval = 86399999.0 / 86400000.0;

    CFilterParams();
    // Defaults, then the stored values merged in. Raises System::Exception
    // "Date/time convert errror: '...'" for a key-14 text not in date-time shape.
    explicit CFilterParams(const Config::CStoredParams& stored);
    CFilterParams(const CFilterParams&) = default;
    CFilterParams& operator=(const CFilterParams&) = default;

    // As the map constructor, but a key-14 text that cannot be read is logged (with the car)
    // and replaced by the default, so one bad value does not stop every cleaning of the car.
    static CFilterParams FromStored(const Config::CStoredParams& stored, int carId);

    // What a car made by the import or in the car list stores: the defaults with a smoothing
    // window of 90 seconds for a tracker whose address reads as a number above 100000 (those
    // send a point every few seconds), else 5 minutes. The default window, just under a day,
    // would smear a fill-up of a few minutes into a ramp of many hours.
    static CFilterParams ForNewCar(long long addressNumber = 0);

    void SetDefaults();
    Config::CStoredParams Params() const override;  // always the 13 keys
    void RestoreState(const Config::CStoredParams& params) override;

    bool operator==(const CFilterParams& other) const;
    bool operator!=(const CFilterParams& other) const { return !(*this == other); }

    // Captions of the current modes; empty for a value without one.
    std::string EngineModeText() const;
    std::string MotoHoursModeText() const;

    System::TDateTime m_MaxTimeInterval;  // days
    int m_PrevGPSTime;                    // seconds
    int m_PrevGPSCount;                   // points
    int m_NextGPSTime;                    // seconds
    int m_NextGPSCount;                   // points
    int m_MinAccelTime;                   // seconds from 0 to 100 km/h
    int m_SpikePoints;                    // points; 0 or less: no spike filter
    int m_EngineThreshold;                // raw units; positive in engine modes 2 and 5
    int m_IgnitionPoints;                 // points
    int m_EngineMode;                     // 1..5; 0 never survives RestoreState
    bool m_SpareFlag;
    signed char m_MotoHoursMode;  // 0, 1, 2, 3, 10
    int m_MotoHoursThreshold;     // raw units
};

}  // namespace Device
