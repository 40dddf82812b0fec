#pragma once
// Device::CDeviceData: one measurement of a car's tracker (one row of a DeviceData_<n> table).
// A plain value: copied member by member, kept by value in series lists.
#include "platform/system/DateTime.h"

#include <cstdint>
#include <string>

namespace Device {

// path x 3.6 / period in km/h; 0 when the period is 0.
double CalcSpeed(double pathMetres, int periodSeconds);

class CDeviceData {
public:
    explicit CDeviceData(int id = 0);

    int Id() const { return m_Id; }
    void SetId(int id) { m_Id = id; }

    const System::TDateTime& Time() const { return m_Time; }
    void SetTime(const System::TDateTime& t) { m_Time = t; }

    // Seconds covered by the point; never 0 (0 is stored as 1).
    int TimePeriod() const { return m_TimePeriod; }
    void SetTimePeriod(int seconds);
    System::TDateTime TimePeriodAsTime() const;

    // Metres covered in the interval, a multiple of 0.001.
    double Path() const { return m_Path; }
    void SetPath(const double& metres);

    double Speed() const { return m_Speed; }  // km/h
    double SpeedMps() const { return m_Speed / 3.6; }
    void SetSpeed(const double& kmh) { m_Speed = kmh; }

    double Level1() const { return m_Level1; }
    void SetLevel1(const double& litres);
    double Level2() const { return m_Level2; }
    void SetLevel2(const double& litres);
    // Sum of both sensors, or their mean when both sit in one tank.
    double Level() const;
    bool TwoDut() const { return m_TwoDut; }
    void SetTwoDut() { m_TwoDut = true; }

    bool Engine() const { return m_Engine; }
    void SetEngine(bool on) { m_Engine = on; }
    bool MotoHours() const { return m_MotoHours; }
    void SetMotoHours(bool on) { m_MotoHours = on; }

    // Minutes of arc, multiples of 0.00001.
    double Latitude() const { return m_Latitude; }
    void SetLatitude(const double& minutes);
    double Longitude() const { return m_Longitude; }
    void SetLongitude(const double& minutes);
    bool IsValidGPS() const;

    // Metres, a multiple of 0.01; -100000 stands for no altitude.
    double Height() const { return m_Height; }
    void SetHeight(const double& metres);
    bool IsHeightValid() const;
    void ResetHeight();

    // Degrees; 300 stands for no temperature.
    double Temperature() const { return m_Temperature; }
    void SetTemperature(const double& t) { m_Temperature = t; }
    bool IsTemperatureValid() const;

    double GasLeading() const { return m_GasLeading; }
    void SetGasLeading(const double& litres);
    double FuelRate() const { return m_FuelRate; }
    void SetFuelRate(const double& value);
    double Tachograph() const { return m_Tachograph; }
    void SetTachograph(const double& value) { m_Tachograph = value; }
    double HDOP() const { return m_HDOP; }
    void SetHDOP(const double& value) { m_HDOP = value; }
    int Sattelites() const { return m_Sattelites; }
    void SetSattelites(int count) { m_Sattelites = count; }

    // Raw inputs by kind: 0 RawLevel1, 1 RawLevel2, 2 RawPath, 5 RawGasLeading,
    // 6 RawTachPulses, 7 RawFuelRate, 8 RawAInput1. Other kinds read 0 and are not stored.
    double RawValue(unsigned kind) const;
    void SetRawValue(unsigned kind, const double& value);

    const System::TDateTime& RecvDate() const { return m_RecvDate; }
    void SetRecvDate(const System::TDateTime& t) { m_RecvDate = t; }
    bool HasRecvDate() const;

    // Litres per kilometre / per hour used since a previous level.
    double CostPerKm(const double& prevLevel) const;
    double CostPerHour(const double& prevLevel) const;

    // Every stored value except the row id and the speed compares equal.
    bool IsEqualValues(const CDeviceData& other) const;
    bool operator==(const CDeviceData& other) const;
    bool operator!=(const CDeviceData& other) const { return !(*this == other); }
    // Points order by time.
    bool operator<(const CDeviceData& other) const { return m_Time.Val < other.m_Time.Val; }

    // Read from the archive: the point belongs to an archived series and is never written.
    bool IsArchived() const { return m_Archived; }
    void SetArchived(bool archived) { m_Archived = archived; }

    // A copy with every value and row id 0: written as a new row.
    CDeviceData CopyAsNew() const;
    // Multi-line dump for the trace log.
    std::string ToString() const;

private:
    // The 8-byte values first, then the ints and flags together: no padding between fields, as
    // series keep hundreds of thousands of points.
    System::TDateTime m_Time;
    double m_Path = 0;
    double m_Level1 = 0;
    double m_Level2 = 0;
    double m_Longitude = 0;
    double m_Latitude = 0;
    double m_Height = -100000;
    double m_Temperature = 300;
    double m_GasLeading = 0;
    double m_RawLevel1 = 0;
    double m_RawLevel2 = 0;
    double m_RawPath = 0;
    double m_RawGasLeading = 0;
    double m_RawTachPulses = 0;
    double m_RawAInput1 = 0;
    double m_Tachograph = 0;
    double m_FuelRate = 0;
    double m_RawFuelRate = 0;
    double m_Speed = 0;
    double m_HDOP = 0;
    System::TDateTime m_RecvDate;
    int m_Id;
    int m_TimePeriod = 1;
    int m_Sattelites = 0;
    bool m_TwoDut = false;
    bool m_Engine = false;
    bool m_MotoHours = false;
    bool m_Archived = false;
};

// Scaled columns of the measurement tables: a value is stored as a 32-bit count of its scale.
enum class EScaledColumn {
    Longitude, Latitude, Height, Temperature, GasLevel, GasLevel2, RawLevel1, RawLevel2,
    GasLeading, RawGasLeading, RawTachPulses, Tachograph, FuelRate, RawFuelRate, HDOP, RawAInput1,
    Count
};

struct CColumnScale {
    const char* Column;
    double Scale;       // value of one stored unit
    double Reciprocal;  // 1 / Scale
    double Default;     // in value units: left out of inserts, read for NULL
    int InputBit;       // connected-inputs bit selecting the column; -1: only with mask -1
};

const CColumnScale& ColumnScale(EScaledColumn column);
// value / scale, then +0.49 above 0 or -0.49 otherwise, truncated: a half rounds toward zero.
// Raises (System::Exception) when the result does not fit 32 bits or the value is not a number.
int32_t ToStoredInt(EScaledColumn column, const double& value);
double FromStoredInt(EScaledColumn column, int32_t stored);

}  // namespace Device
