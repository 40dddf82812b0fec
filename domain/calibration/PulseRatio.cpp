#include "domain/calibration/PulseRatio.h"

#include "domain/measurement/DeviceDataTable.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/Numeric.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"

#include <vector>

namespace Device {

double CalcRatioByPulses(int carId, System::TDateTime from, System::TDateTime to, double figure,
                         TPulseColumn column, double& pulses)
{
    double ratio = 0.0;
    pulses = 0.0;
    try {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->ReadTransaction();
        TIBQuery query(transaction->IBTransaction());
        const char* head = column == TPulseColumn::RawPath         ? "select sum( RawPath ) as pulses"
                           : column == TPulseColumn::RawGasLeading ? "select sum( RawGasLeading ) as pulses"
                                                                   : "select sum( RawTachPulses ) as pulses";
        // The table name comes from the car id only, never from outside text.
        query.SetSQL(std::vector<std::string>{
            head, " from ", DeviceDataTableName(carId),
            " dd                                               where CarId = :CarId and               "
            "                MeasureTime between :FromDate and :ToDate "});
        query.ParamByName("CarId").SetAsInteger(carId);
        query.ParamByName("FromDate").SetAsDateTime(from);
        query.ParamByName("ToDate").SetAsDateTime(to);
        query.Open();
        if (!query.Eof())
            pulses = query.FieldByName("Pulses").AsDouble();
        query.Close();
        ratio = Helper::IsEqual(pulses, 0.0, static_cast<double>(1e-12f)) ? 0.0 : figure / pulses;
        transaction->Commit();
    } catch (const EIBError& e) {
        Except::RaiseError("Ошибка при получении количества импульсов", e.Message(), e.IBErrorCode());
    }
    return ratio;
}

}  // namespace Device
