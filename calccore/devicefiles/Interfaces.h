#pragma once
// What the device data readers need from the tracker, the stored series and the import, as
// small interfaces so the import (and the tracker classes) can join them up. Readers work on
// byte ranges; these are their only ways out.
#include "domain/measurement/CarEvent.h"
#include "domain/measurement/DeviceData.h"
#include "platform/system/DateTime.h"

#include <cstdint>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace DeviceFiles {

// Calibration of one tracker: the ratios and tank tables that turn raw inputs into values.
class ICalibration {
public:
    virtual ~ICalibration() = default;
    virtual double PathRatio() const = 0;      // mileage ratio
    virtual double GasRatio() const = 0;       // fuel-tanker counter ratio
    virtual double TachRatio() const = 0;      // tachometer ratio
    virtual double FuelRateRatio() const = 0;  // fuel-flow ratio
    // Litres of tank 0 or 1 for a raw sensor reading, through its calibration table.
    virtual double Level(int tank, double raw) const = 0;
};

// The tracker whose file is read.
class ITracker : public ICalibration {
public:
    virtual int Id() const = 0;
    virtual int CarId() const = 0;
    virtual std::string Identifier() const = 0;
    virtual int FirmwareVersion() const = 0;  // 0 when the tracker never reported one
    virtual bool IsGasStation() const = 0;
};

// The car's stored points and events, as the readers consult and tidy them. Times are local.
// Errors are thrown (System::Exception); deletions commit by themselves.
class IStoredSeries {
public:
    virtual ~IStoredSeries() = default;
    // Newest stored point of the car with notBefore <= time < before.
    virtual std::optional<Device::CDeviceData> PrevPoint(int carId, const System::TDateTime& before,
                                                         const System::TDateTime& notBefore) = 0;
    // Oldest stored point of the car after the time.
    virtual std::optional<Device::CDeviceData> NextPoint(int carId, const System::TDateTime& after) = 0;
    // Stored events of the car dated from..to, both inclusive, by date and kind.
    virtual std::list<Device::CCarEvent> Events(int carId, const System::TDateTime& from,
                                                const System::TDateTime& to) = 0;
    // Points of the car (any tracker) and events of the car and tracker, from..to inclusive.
    virtual void LoadSpan(int carId, int deviceId, const System::TDateTime& from, const System::TDateTime& to,
                          std::list<Device::CDeviceData>& points, std::list<Device::CCarEvent>& events) = 0;
    virtual void RemovePoint(int carId, const Device::CDeviceData& point) = 0;
    virtual void RemoveEvent(int carId, const Device::CCarEvent& event) = 0;
    using TypePair = std::pair<Device::CCarEvent::enuEventType, Device::CCarEvent::enuEventType>;
    // For each pair, the newest stored event of either kind before the time.
    virtual std::list<Device::CCarEvent> LastEventsBefore(int carId, const System::TDateTime& t,
                                                          const std::vector<TypePair>& pairs) = 0;
    // Whether the moment lies in an archived, closed part of the car's history: a reader still
    // reads such a record (its neighbours need it), but the import stores nothing of it.
    virtual bool IsClosed(int /*carId*/, const System::TDateTime& /*t*/) const { return false; }
};

// Keeps a suspicious data packet for inspection.
class IQuarantine {
public:
    virtual ~IQuarantine() = default;
    virtual void Keep(const std::string& name, std::span<const uint8_t> bytes) = 0;
};

// Lines a reader wrote to the trace log, kept for its caller.
// A damaged or hostile file may hold millions of bad records: the first kMaxLines lines are
// kept and logged, the rest only counted and told in one line when the object goes.
class CDiagnostics {
public:
    static constexpr size_t kMaxLines = 100;
    CDiagnostics() = default;
    CDiagnostics(const CDiagnostics& other) : m_Lines(other.m_Lines) {}
    CDiagnostics& operator=(const CDiagnostics& other) {
        m_Lines = other.m_Lines;
        return *this;
    }
    ~CDiagnostics();
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const std::vector<std::string>& Lines() const { return m_Lines; }
    // Lines counted but neither kept nor logged.
    size_t Suppressed() const { return m_Suppressed; }
    void Clear();

private:
    void ReportSuppressed();

    std::vector<std::string> m_Lines;
    size_t m_Suppressed = 0;
};

// What every reader needs for one run. The stored series and the quarantine may be absent:
// then no stored data exist and bad packets are only logged.
struct CReaderContext {
    const ITracker* Tracker = nullptr;
    IStoredSeries* Stored = nullptr;
    IQuarantine* Quarantine = nullptr;
    System::TDateTime Now;  // local; 0 = the computer's clock
    int Hours = 3;          // points later than now + Hours are not loaded (0: no limit)
};

}  // namespace DeviceFiles
