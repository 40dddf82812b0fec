#pragma once
// Alg::CRecalcDataAlg: converts the stored points of a tracker's car in a period again from
// their raw inputs with the tracker's present settings, in one write transaction of the calling
// thread (joining the caller's when one is open): journal entry, point updates and the
// document's new period commit or roll back together. UI thread (the document is told).
#include "platform/system/DateTime.h"

#include <string>

namespace Torvel {
class CTorvel;
class CTorvelDoc;
}  // namespace Torvel

namespace Device {
class CDeviceData;

// The recalculation's own conversion. The import's Device::CalcDeviceData floors a fuel-flow
// ratio below 0.1 to 1.45 and leaves counters a tracker lacks alone; stored data are converted
// with a floor of 0.1 and every value is rewritten, so the two must not be merged.
void RecalcDeviceData(Torvel::CTorvel& tracker, CDeviceData& point);
// trunc((v + 0.0005) / 0.001) x 0.001, the quotient cut toward zero.
double RoundToThousandth(double value);

}  // namespace Device

namespace Alg {

class IRecalcObserver;

class CRecalcDataAlg {
public:
    // observer may be null; doc null: the program's document. A database error is logged and
    // raised as System::Exception ("Ошибка при обновлении данных ..."); nothing is committed.
    void Execute(int deviceId, const System::TDateTime& from, const System::TDateTime& to, IRecalcObserver* observer,
                 Torvel::CTorvelDoc* doc = nullptr);

    // The document's period after a run: the last day when the period spans more than one
    // whole day, else the period itself.
    static void DocPeriod(const System::TDateTime& from, const System::TDateTime& to, System::TDateTime& docFrom,
                          System::TDateTime& docTo);
    // What a run tells of the points of the period that lie in archived days: they are read
    // with the period but left as stored.
    static std::string ArchivedLeftText(int points);
    // The points of the last whole run that were left for lying in archived days (0 after a
    // run that was broken off): what its caller tells the operator.
    int ArchivedLeft() const { return m_ArchivedLeft; }

private:
    int m_ArchivedLeft = 0;
};

}  // namespace Alg
