#pragma once
// TimeScheme::CTimeScheme: a car's shift start times (rows of TimeSchemes), and the shift
// around any moment: PeriodBegin <= moment < PeriodEnd. The last shift of a day runs on to the
// first start of the next day. One object belongs to one thread at a time.
#include "foundation/Domain/DomainsList.h"
#include "platform/system/DateTime.h"

#include <vector>

namespace TimeScheme {

class CTimeItem {
public:
    CTimeItem() = default;
    CTimeItem(System::TDateTime beginTime, int id) : BeginTime(beginTime), m_Id(id) {}

    int Id() const { return m_Id; }
    void SetId(int id) { m_Id = id; }

    // Only the time of day counts.
    System::TDateTime BeginTime = 0;

private:
    int m_Id = -1;
};

class CTimeScheme : public Domain::CDomainsList<CTimeItem> {
public:
    explicit CTimeScheme(int carId) : m_CarId(carId) {}

    int CarId() const { return m_CarId; }

    // Start of the shift that holds the moment; 0.0 for a scheme without start times.
    System::TDateTime PeriodBegin(const System::TDateTime& moment);
    // End of that shift; 01.01.9999 for a scheme without start times.
    System::TDateTime PeriodEnd(const System::TDateTime& moment);

    // Writes a new row of this car (a fresh id even when the item had one) and gives the item
    // its id once the row is committed; the list is not changed.
    void InsertToDB(CTimeItem* item) override;
    void RemoveFromDB(const CTimeItem& item) override;
    void UpdateDB(const CTimeItem& item) override;
    void RefreshFromDB() override;

    // Deletes every start time of the car and empties the list (the next use rereads it).
    void RemoveAllFromDB();
    // Replaces the car's whole scheme in one transaction: when any write fails nothing of the
    // new scheme is stored and the old one stays. The list is emptied afterwards either way.
    void SaveScheme(const std::vector<System::TDateTime>& beginTimes);

private:
    int m_CarId;
};

}  // namespace TimeScheme
