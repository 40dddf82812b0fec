#pragma once
// Car::CCarsRef: the cars of table Cars under the filters in force, and the status queries the
// main window polls (link state, replication servers and contacts, series change times).
//
// Deleting a car's row removes its trackers (Devices rows, and with them their parameters,
// statistics, firmware and calibration rows) through the schema's cascading foreign keys.
#include "domain/cars/Car.h"
#include "domain/cars/CarListFilter.h"
#include "foundation/Domain/DomainsList.h"
#include "platform/system/DateTime.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Car {

class CCarsRef : public Domain::CDomainsList<CCar> {
public:
    // carId -999 lists every car.
    explicit CCarsRef(int carId = -999);
    CCarsRef(const CCarsRef& other);
    CCarsRef& operator=(const CCarsRef& other);
    ~CCarsRef() override;

    void InsertToDB(CCar* car) override;
    void RemoveFromDB(const CCar& car) override;
    void UpdateDB(const CCar& car) override;
    void RefreshFromDB() override;

    // Stores a copy of the filter under the key (the parameter base it came from; it also
    // names the period parameters) and empties the list.
    void SetFilter(int key, const ICarListFilter& filter);

    std::map<int, bool> OnlineStatusMap();
    std::map<int, std::string> ReplServers(int carId);
    std::map<int, System::TDateTime> LastReplConnect();
    // Latest change of each car's series; each call reads only what changed since the newest
    // change seen and returns the whole accumulated map.
    std::map<int, System::TDateTime> LastChangesTimeMap();

    // The query RefreshFromDB runs (lines) and its period parameters (name -> value), for
    // the filters in force at the given moment.
    struct SQuery {
        std::vector<std::string> Lines;
        std::map<std::string, System::TDateTime> Periods;
    };
    SQuery BuildQuery(System::TDateTime now) const;

private:
    std::map<int, std::unique_ptr<ICarListFilter>> m_Filters;
    std::map<int, System::TDateTime> m_LastChanges;
    System::TDateTime m_LastChangeTime = 0.0;
    int m_CarId;
};

}  // namespace Car
