/*
 * Loads the points of one device and period, works out their converted values again from the raw
 * ones and writes them back point by point. The transaction is started before the journal entry
 * and the updates, and committed only after the document has taken its new period. The observer is
 * called ahead of each point and can end the loop, which leads to an undo instead of the commit.
 * Points in archived days are only counted, and the count is told at the end.
 */
#include "station/maintenance/RecalcDataAlg.h"

#include "domain/cars/CarsRef.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/Log/Log.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/ibx/IBError.h"
#include "platform/system/Exception.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/RecalcObserver.h"

#include <cmath>

namespace Device {

// Adding half a thousandth before the cut rounds a positive value to the nearest: 1.2346 gives
// 1235.1, cut to 1235, so 1.235. The half is added whatever the sign: -1.2346 gives -1234.1 and
// ends as -1.234.
double RoundToThousandth(double value) {
    return std::trunc((value + 0.0005) / 0.001) * 0.001;
}

// Changes the point in memory only; Execute passes it on to be stored. Path, tachograph and fuel
// rate stay unrounded.
void RecalcDeviceData(Torvel::CTorvel& tracker, CDeviceData& point) {
    const double path = point.RawValue(2) * tracker.PathRatio();
    const double level1 = tracker.FuelRatios(0).GasLevel(point.RawValue(0));
    const double level2 = tracker.FuelRatios(1).GasLevel(point.RawValue(1));
    const double gas = point.RawValue(5) * tracker.GasRatio();
    const double tach = point.RawValue(6) * tracker.TachRatio();
    double ratio = tracker.FuelRateRatio();
    // Keeps a zero or negative ratio out of the division below: a raw 29 with ratio 0 becomes 29 /
    // 0.1 = 290.
    if (ratio < 0.1) ratio = 0.1;
    point.SetPath(path);
    point.SetLevel1(RoundToThousandth(level1));
    point.SetLevel2(RoundToThousandth(level2));
    point.SetGasLeading(RoundToThousandth(gas));
    point.SetTachograph(tach);
    point.SetFuelRate(point.RawValue(7) / ratio);
}

}  // namespace Device

namespace Alg {

std::string CRecalcDataAlg::ArchivedLeftText(int points) {
    return Device::ArchivedLeftText(points, "пересчитаны", "пересчитать", "пересчитайте данные снова");
}

void CRecalcDataAlg::DocPeriod(const System::TDateTime& from, const System::TDateTime& to, System::TDateTime& docFrom,
                               System::TDateTime& docTo) {
    docFrom = from;
    docTo = to;
    // The difference is in days and its fraction is cut, so 1.9 days still keeps the period. From
    // the 1st 00:00 to the 3rd 12:00 is 2.5, cut to 2, and the document gets the 3rd from 00:00:00
    // to 23:59:59.999.
    if (std::trunc(to.Val - from.Val) > 1) {
        docFrom = Helper::DatePart(to);
        docTo = Helper::DatePart(to).Val + Helper::EncodeTime(23, 59, 59, 999).Val;
    }
}

void CRecalcDataAlg::Execute(int deviceId, const System::TDateTime& from, const System::TDateTime& to,
                             IRecalcObserver* observer, Torvel::CTorvelDoc* doc) {
    if (observer) observer->OnRecalcStep(0, "Подготовка к обновлению", 2);
    bool aborted = false;
    int archived = 0;
    // Cleared before anything can return or throw, so a failed run does not show the count of an
    // earlier one.
    m_ArchivedLeft = 0;
    try {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->BulkWriteTransaction();
        transaction->Start();

        Torvel::CTorvelsRef trackers(-1);
        auto found = trackers.Find(deviceId);
        // An unknown device ends the run without an exception, a journal entry or a closing step
        // for the observer.
        if (found == trackers.End()) return;  // the transaction rolls back unused
        Torvel::CTorvel tracker = *found;

        Car::CCarsRef cars(-999);
        const std::string text = "Пересчёт данных для " + cars.ById(tracker.CarId()).FullName() + " (" +
                                 tracker.Name() + ") за период с " + Helper::FormatDateTime("dd.mm.yy hh:nn:ss", from) +
                                 " по " + Helper::FormatDateTime("dd.mm.yy hh:nn:ss", to);
        Log::CLogMgr::Instance().WriteUserAction(400, text);

        Device::CDataSession series(from, to, tracker.CarId(), deviceId);
        series.SetTransaction(transaction.get());
        // Only the stored rows change: the list is this walk's own and goes with it.
        const int n = series.Refresh();
        int p = 0;
        for (auto it = series.Begin(); it != series.End(); ++it, ++p) {
            Device::CDeviceData point = *it;
            if (observer) {
                observer->OnRecalcStep(p, "Обновление данных", n);
                // The observer sees the point with its values from before the conversion, archived
                // points included, so the position advances evenly from 0 to n - 1.
                observer->OnRecalcPoint(p, n, &point, &aborted);
            }
            // Tested before the conversion, so the point just announced is not written.
            if (aborted) break;
            // Archived days are never written; they are left as they are, and told.
            if (point.IsArchived()) {
                ++archived;
                continue;
            }
            Device::RecalcDeviceData(tracker, point);
            series.UpdateConverted(point);
        }
        if (aborted) {
            // The program's end does not wait for a point-by-point undo of the rows written so far.
            if (SystemHelper::EndBegun())
                transaction->Abandon();
            else
                transaction->Rollback();
        } else {
            // The document's period is set before the commit: if that throws, the commit is not
            // reached.
            series.SetTransaction(nullptr);
            System::TDateTime docFrom, docTo;
            DocPeriod(from, to, docFrom, docTo);
            Torvel::CTorvelDoc& document = doc ? *doc : Torvel::CTorvelDoc::Instance();
            document.SetPeriod(docFrom, docTo);
            transaction->Commit();
        }
    } catch (const EIBError& e) {
        // Only database errors are reworded here, with their code kept; other exceptions pass
        // through unchanged.
        Except::RaiseError(std::string("Ошибка при обновлении данных ") + e.what(), e.what(), e.IBErrorCode());
    }
    if (observer) {
        if (aborted)
            observer->OnRecalcStep(1, "Работа алгоритма прервана", 1);
        else
            observer->OnRecalcStep(1, "Завершение работы", 1);
    }
    // Sent after the closing step, so this text is the last one the observer gets.
    if (!aborted && archived > 0) {
        m_ArchivedLeft = archived;
        const std::string told = ArchivedLeftText(archived);
        Log::WriteToLog("[%s]: %s", "CRecalcDataAlg::Execute", told.c_str());
        if (observer) observer->OnRecalcStep(1, told, 1);
    }
}

}  // namespace Alg
