#pragma once
// TravelSheet::CTravelSheetsRef: the travel sheets of one car, ordered by period and name.
// Database errors reach the caller as the database layer raises them.
#include "domain/travelsheets/TravelSheet.h"
#include "foundation/Domain/DomainsList.h"

namespace TravelSheet {

class CTravelSheetsRef : public Domain::CDomainsList<CTravelSheet> {
public:
    explicit CTravelSheetsRef(int carId) : m_CarId(carId) {}

    int CarId() const { return m_CarId; }

    // The sheet gets its new id only once the row is committed.
    void InsertToDB(CTravelSheet* sheet) override;
    void RemoveFromDB(const CTravelSheet& sheet) override;
    void UpdateDB(const CTravelSheet& sheet) override;
    void RefreshFromDB() override;

private:
    int m_CarId;
};

}  // namespace TravelSheet
