/*
 * Derives a calibration ratio by dividing a known figure by the pulses a car recorded in a period,
 * summed over its point tables.
 */
#include "domain/calibration/PulseRatio.h"

#include "domain/measurement/DeviceDataTable.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/Numeric.h"
#include "platform/ibx/IBQuery.h"

#include <vector>

namespace Device {

// For a figure of 100 and tables holding 400 and 100 pulses, pulses becomes 500 and the result
// 0.2. Both ends of the period are included.
double CalcRatioByPulses(int carId, System::TDateTime from, System::TDateTime to, double figure,
                         TPulseColumn column, double& pulses)
{
    pulses = 0.0;
    DB::InRead("Ошибка при получении количества импульсов", [&](TIBTransaction* tr) {
        // A column name cannot be bound as a parameter, so it is chosen from fixed texts; any
        // other column value sums RawTachPulses.
        const char* head = column == TPulseColumn::RawPath         ? "select sum( RawPath ) as pulses"
                           : column == TPulseColumn::RawGasLeading ? "select sum( RawGasLeading ) as pulses"
                                                                   : "select sum( RawTachPulses ) as pulses";
        // The car's pulses of the period wherever they are stored: archived days count too.
        // The table name comes from the car id only, never from outside text.
        for (const std::string& table : PointTables(carId, 0, false)) {
            TIBQuery query(tr);
            query.SetSQL(std::vector<std::string>{
                head, " from ", table,
                " dd                                               where CarId = :CarId and               "
                "                MeasureTime between :FromDate and :ToDate "});
            query.ParamByName("CarId").SetAsInteger(carId);
            query.ParamByName("FromDate").SetAsDateTime(from);
            query.ParamByName("ToDate").SetAsDateTime(to);
            query.Open();
            // sum() over no matching rows still returns one row, holding null, so the Eof test
            // alone would not be enough.
            if (!query.Eof() && !query.FieldByName("Pulses").IsNull()) pulses += query.FieldByName("Pulses").AsDouble();
            query.Close();
        }
    });
    // A total of practically zero yields 0 instead of a division by zero.
    return Helper::IsEqual(pulses, 0.0, static_cast<double>(1e-12f)) ? 0.0 : figure / pulses;
}

}  // namespace Device
