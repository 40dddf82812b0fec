// Device detection, new cars for unknown devices and the change signal of the cars list.
#include "calccore/import/InputDataAlg.h"

#include "calccore/algorithms/CalcStopoversAlg.h"
#include "calccore/import/DomainAdditions.h"
#include "domain/calibration/FuelRatio.h"
#include "domain/calibration/FuelRatiosRef.h"
#include "domain/cars/Car.h"
#include "domain/cars/CarsRef.h"
#include "domain/filter/FilterParams.h"
#include "domain/timeschemes/TimeScheme.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"
#include "platform/ibx/IBSQL.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Alg {

namespace {

// The address read as atol does, kept within 64 bits so long identifiers compare sensibly.
long long AddressNumber(const std::string& address) {
    return std::atoll(address.c_str());
}

}  // namespace

bool CInputDataAlg::DetectDevice(const std::string& address, Torvel::CTorvel* device) {
    if (device && device->Identifier() == address) {
        m_Device = *device;
        return true;
    }
    Torvel::CTorvelsRef trackers(-1);
    trackers.SetIdentifierFilter(address);
    trackers.Refresh();
    // The filter is a LIKE pattern: only an exact identifier counts.
    for (auto it = trackers.Begin(); it != trackers.End(); ++it) {
        if (it->Identifier() == address) {
            m_Device = *it;
            return true;
        }
    }
    return false;
}

std::string CInputDataAlg::NewCarName(const std::string& address) {
    char name[64];
    if (address.size() > 6) return "TR " + address;
    std::snprintf(name, sizeof name, "ID %06ld", std::atol(address.c_str()));
    return name;
}

void CInputDataAlg::AddCar(const std::string& address, const std::string& number) {
    const std::string name = NewCarName(address);
    Car::CCarsRef cars(-999);
    Car::CCar car(-1);
    car.SetName(name);
    car.SetNumber(number);
    cars.InsertItem(car);
    const int carId = car.Id();

    Torvel::CTorvel tracker(0);
    tracker.SetName(name);
    tracker.SetCarId(carId);
    tracker.SetIdentifier(address);
    tracker.SetPathRatio(1.0);
    tracker.SetGasRatio(1.0);
    if (Torvel::HasCoordinatesOnlyPrefix(address)) tracker.SetInputs(Torvel::CInputs(8));
    Torvel::CTorvelsRef trackers(carId);
    trackers.InsertItem(tracker);

    tracker.FuelRatios(0).SaveToDB({Device::CFuelRatio(0, 999.0, 999.0)});

    TimeScheme::CTimeScheme scheme(carId);
    TimeScheme::CTimeItem item(0.0, -1);
    scheme.InsertItem(item);

    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    // The new car's values are one change: the windows hear of them once.
    const Config::CConfigUpdateGuard bracket(config);
    Device::CFilterParams filter;
    filter.RestoreState(config.CarParams(carId, Device::CFilterParams::BaseConfig));
    filter.m_MaxTimeInterval = Device::CFilterParams::ForNewCar(AddressNumber(address)).m_MaxTimeInterval;
    config.SetCarParams(carId, Device::CFilterParams::BaseConfig, filter.Params(), nullptr);
    // Without stored stop values every point of a moving car would be a stop of its own.
    config.SetCarParams(carId, CStopoverParams::BaseConfig, CStopoverParams::ForNewCar().Params(), nullptr);
}

bool CInputDataAlg::ClaimNewDevice(const std::string& address) {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    transaction->Start();
    bool claimed = true;
    try {
        // Waits while another running import holds the claim; fails once that import has
        // committed its claim (or holds a committed one).
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL(" update or insert into ImportNewDevices (Address) values (:Address) matching (Address) ");
        q.ParamByName("Address").SetAsString(address);
        q.ExecQuery();
        q.Close();
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s,%d]: %s: %s", "CInputDataAlg::ClaimNewDevice", 130, address.c_str(),
                        Except::LogText(e.what()).c_str());
        claimed = false;
    }
    // Only the failed statement is undone: the batch goes on either way.
    transaction->Commit();
    return claimed;
}

namespace {

std::atomic<bool> g_CarsNoticeOwed{false};

}  // namespace

bool CInputDataAlg::GiveOwedCarsNotice() {
    if (!g_CarsNoticeOwed.exchange(false)) return true;
    try {
        ExecuteChangeCarTrigger();
    } catch (const std::exception&) {
        // Still no link: the failure was logged when the notice was first lost.
        g_CarsNoticeOwed = true;
        return false;
    }
    Log::WriteToLog("[%s]: Уведомление о новой машине отправлено после восстановления связи",
                    "CInputDataAlg::GiveOwedCarsNotice");
    return true;
}

void CInputDataAlg::NoticeAfterCommit(const bool newCar) {
    if (!newCar) {
        GiveOwedCarsNotice();
        return;
    }
    // This move gives one owed from before as well; cleared before it, so that a failure of
    // another thread's meanwhile stays owed.
    g_CarsNoticeOwed = false;
    try {
        ExecuteChangeCarTrigger();
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s,%d][E]: %s", "CInputDataAlg::FlushPackets", 560, Except::LogText(e.what()).c_str());
        Log::WriteToLog("[%s]: Уведомление о новой машине будет отправлено после восстановления связи",
                        "CInputDataAlg::FlushPackets");
        g_CarsNoticeOwed = true;
    }
}

void CInputDataAlg::ExecuteChangeCarTrigger() {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    transaction->Start();
    Car::CCarsRef cars(-999);
    Car::CCar car(-1);
    car.SetName("fake");
    car.SetNumber("");
    cars.InsertItem(car);
    transaction->Rollback();
}

}  // namespace Alg
