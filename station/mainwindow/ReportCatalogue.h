#pragma once
// Station::CReportCatalogue: the rows of table Reports that the reports menu offers (id, name,
// hint, kind bits, invisible flag), ordered by name. An installation without the table has an
// empty catalogue. The report host reads the same table for running the plug-ins.
#include "foundation/Domain/DomainsList.h"

#include <string>

namespace Station {

struct CReportRow {
    int Id_ = 0;
    std::string Name, Hint;
    int Kind = 0;
    bool IsInvisible = false;
    int Id() const { return Id_; }
};

class CReportCatalogue : public Domain::CDomainsList<CReportRow> {
public:
    // Kind bits of a catalogue row.
    enum : int { AlwaysEnabled = 1, NeedsCar = 2, ForTanker = 4, AdminOnly = 256 };

    void InsertToDB(CReportRow*) override {}
    void RemoveFromDB(const CReportRow&) override {}
    void UpdateDB(const CReportRow&) override {}
    void RefreshFromDB() override;
};

}  // namespace Station
