#pragma once
// TravelSheet::CTravelSheet: a period in which one car is to drive one route (a row of
// TravelSheets). The desktop program hands a sheet to the travel-sheet report by address;
// the field order is part of that contract.
#include "platform/system/DateTime.h"

#include <string>

namespace TravelSheet {

class CTravelSheet {
public:
    explicit CTravelSheet(int id = -1) : m_Id(id) {}

    int Id() const { return m_Id; }
    void SetId(int id) { m_Id = id; }
    std::string Name() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    void SetPeriod(const System::TDateTime& from, const System::TDateTime& to) {
        m_FromDate = from;
        m_ToDate = to;
    }
    System::TDateTime FromDate() const { return m_FromDate; }
    System::TDateTime ToDate() const { return m_ToDate; }
    int CarId() const { return m_CarId; }
    void SetCarId(int id) { m_CarId = id; }
    int TravelId() const { return m_TravelId; }
    void SetTravelId(int id) { m_TravelId = id; }

private:
    int m_Id;
    std::string m_Name;
    System::TDateTime m_FromDate = 0;
    System::TDateTime m_ToDate = 0;
    int m_CarId = -1;
    int m_TravelId = -1;
};

}  // namespace TravelSheet
