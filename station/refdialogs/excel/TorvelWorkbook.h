#pragma once
// Tracker settings as a workbook: sheet "Common" (ParamIdx, ParamValue) with the tracker's
// parameters, "FuelRatio1" and "FuelRatio2" (Liters, Coefficient) with its two calibration
// tables. Both directions write the user-action journal (301 save, 300 load) before they
// start, committed on its own: the entry of an operation the operator started stays when the
// operation then fails or the dialogs are left with Cancel.
#include <string>

namespace Device {
class CFuelRatiosRef;
}
namespace Torvel {
class CTorvel;
}

namespace Excel {

class CExcel;

extern const char* const kCommonSheet;       // "Common"
extern const char* const kFuelRatio1Sheet;   // "FuelRatio1"
extern const char* const kFuelRatio2Sheet;   // "FuelRatio2"

void SaveTorvelParams(Torvel::CTorvel& torvel, const std::string& fileName);
// Reads and checks the whole workbook before anything changes: a missing sheet raises and
// leaves the tracker and its stored tables as they were. The tracker's own identity and link
// statistics (identifier, firmware, counters, balance, phone) are never taken from a file; such
// rows are logged and skipped. Parameters go into the tracker (its owner stores them), the
// calibration tables into the database, both tables in one transaction.
void LoadTorvelParams(const std::string& fileName, Torvel::CTorvel& torvel);

// Adds the sheet after the last one and writes the table (loading it first when needed).
void SaveFuelRatios(const std::string& sheet, Device::CFuelRatiosRef& table, CExcel& excel);
// Reads the sheet and replaces the stored table by its rows; a missing sheet raises and leaves
// the table as it was.
void LoadFuelRatios(const std::string& sheet, Device::CFuelRatiosRef& table, CExcel& excel);

}  // namespace Excel
