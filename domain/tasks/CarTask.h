#pragma once
// Car::CCarTask: an order for a car to reach a zone (a quadrilateral, corners in minutes of
// arc) while the task is valid, with the result the task checking writes into it (never
// stored). Car::CCarTasksRef: the tasks of one car (or of all, -1) whose validity overlaps a
// period, both ends included.
#include "foundation/Domain/DomainsList.h"
#include "platform/system/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Car {

class CCarTask {
public:
    explicit CCarTask(int id = -1);

    int Id() const { return m_Id; }
    void SetId(int id) { m_Id = id; }
    int CarId() const { return m_CarId; }
    void SetCarId(int id) { m_CarId = id; }
    System::TDateTime ValidFrom() const { return m_ValidFrom; }
    void SetValidFrom(const System::TDateTime& value) { m_ValidFrom = value; }
    System::TDateTime ValidTo() const { return m_ValidTo; }
    void SetValidTo(const System::TDateTime& value) { m_ValidTo = value; }
    std::string Name() const { return m_TaskName; }
    void SetName(const std::string& name) { m_TaskName = name; }
    const std::vector<double>& Latitudes() const { return m_Latitudes; }
    void SetLatitudes(const std::vector<double>& values) { m_Latitudes = values; }
    const std::vector<double>& Longitudes() const { return m_Longitudes; }
    void SetLongitudes(const std::vector<double>& values) { m_Longitudes = values; }

    // The result: 0 done (at DoneTime, point DonePoint), 1 not done, 2 awaited.
    System::TDateTime DoneTime() const { return m_DoneTime; }
    int DonePoint() const { return m_DonePoint; }
    std::uint8_t State() const { return m_State; }
    void SetResult(std::uint8_t state, const System::TDateTime& doneTime, int donePoint) {
        m_State = state;
        m_DoneTime = doneTime;
        m_DonePoint = donePoint;
    }

    // Crossing-number test: the western and southern edges of an axis-aligned zone are
    // outside, the eastern and northern ones inside. Fewer than three corners hold no point.
    bool IsInside(const double& latitude, const double& longitude) const;

private:
    int m_Id;
    int m_CarId = -1;
    std::string m_TaskName;
    System::TDateTime m_ValidFrom = 0;
    System::TDateTime m_ValidTo = 0;
    std::vector<double> m_Latitudes;
    std::vector<double> m_Longitudes;
    System::TDateTime m_DoneTime;
    int m_DonePoint = 0;
    std::uint8_t m_State = 2;
};

class CCarTasksRef : public Domain::CDomainsList<CCarTask> {
public:
    CCarTasksRef(int carId, const System::TDateTime& fromTime, const System::TDateTime& toTime);
    // The tasks of all cars in the period.
    CCarTasksRef(const System::TDateTime& fromTime, const System::TDateTime& toTime);

    int CarId() const { return m_CarId; }

    // Stores the task under this list's car (the first four corners; missing ones as 0.0); the
    // task gets its id once the row is committed.
    void InsertToDB(CCarTask* task) override;
    void RemoveFromDB(const CCarTask& task) override;
    // Name, validity and zone; the car stays.
    void UpdateDB(const CCarTask& task) override;
    void RefreshFromDB() override;

private:
    int m_CarId;
    System::TDateTime m_FromTime;
    System::TDateTime m_ToTime;
};

}  // namespace Car
