/*
 * Puts files through a loader with a spool folder below the test's folder, and reads back what
 * came of them: reports, kept packets, stored rows, files left on disk. A rig builds its loader
 * without starting it; Run queues files, starts the worker if none runs and polls the loader's
 * counts until idle, and the destructor stops the worker. Packets, rows and file names come back
 * in a fixed order, so that tests can compare whole lists.
 */
#include "QueueRig.h"

#include "calccore/devicefiles/QuarantineFolder.h"
#include "tests/devicefiles/Fixtures.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "platform/ibx/IBSQL.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace ImportFaults {

void CKeptReports::SendFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Sent.push_back(path);
}

// Keeps the name and drops the text, so Sent lists paths and names together in order of arrival.
void CKeptReports::SendText(const std::string& name, const std::string&) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Sent.push_back(name);
}

std::vector<std::string> CKeptReports::Sent() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Sent;
}

CQueueRig::CQueueRig(const std::string& folder, int retryPauseMs) {
    // Makes the folder too when it is missing, as a rig on a subfolder needs.
    std::filesystem::create_directories(folder + "/spool");
    std::filesystem::permissions(folder + "/spool", std::filesystem::perms::owner_all);
    FileLoader::CLoaderSetup setup;
    setup.Reporter = Reports;
    setup.SpoolFolder = folder + "/spool";
    setup.SearchLimit = 100;
    setup.RetryPauseMs = retryPauseMs;
    Loader = std::make_unique<FileLoader::CFileLoader>(false, setup);
}

CQueueRig::~CQueueRig() {
    Loader->StopThread(20000, 1, false, false);
    Loader.reset();
}

bool WaitFor(const FileLoader::CFileLoader& loader, const std::function<bool()>& state) {
    while (!state()) {
        // Asked before the state once more: the worker's last step may have made it true.
        if (!loader.IsRunning()) return state();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool CQueueRig::Idle() {
    // Both counts must be zero: with the queue empty, a batch may still be in process.
    return WaitFor(*Loader, [this] { return Loader->QueueSize() == 0 && Loader->StatInfo().InProcess == 0; });
}

bool CQueueRig::Run(const std::vector<std::string>& files, int priority) {
    // Queued before the worker runs, so that it may batch them.
    const bool wasRunning = Loader->IsRunning();
    // On a later Run the worker is already running and may take the first file before the last is
    // queued.
    for (const std::string& f : files) Loader->InsertFile(f, true, priority);
    if (!wasRunning && !Loader->StartThread()) return false;
    return Idle();
}

// Taken from the file clock, so that it compares directly with the packets' write times.
CNewPackets::CNewPackets() : m_Since(std::filesystem::file_time_type::clock::now()) {}

CNewPackets::~CNewPackets() {
    std::error_code ec;
    for (const std::string& path : Paths())
        if (std::find(m_Owned.begin(), m_Owned.end(), Fixture::ReadFile(path)) != m_Owned.end())
            std::filesystem::remove(path, ec);
}

std::vector<std::string> CNewPackets::Holding(const std::vector<unsigned char>& bytes) const {
    std::vector<std::string> out;
    for (const std::string& path : Paths())
        if (Fixture::ReadFile(path) == bytes) out.push_back(path);
    return out;
}

std::vector<std::string> CNewPackets::Paths() const {
    std::vector<std::string> kept;
    std::error_code ec;
    // With the error code a missing folder gives an empty list instead of an exception; a file
    // whose time can't be read gets the earliest time and is left out.
    for (const auto& e : std::filesystem::directory_iterator(DeviceFiles::CQuarantineFolder::Default().Folder(), ec))
        if (e.last_write_time(ec) >= m_Since) kept.push_back(e.path().string());
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::vector<std::string> ContentRows(int carId) {
    // The last digit of the id picks the table: 1234 gives 4. The second step keeps a negative id
    // in range: -3 leaves -3, then 7.
    const std::string table = "DeviceData_" + std::to_string(((carId % 10) + 10) % 10);
    // The rows name a series by its start and leave out the car's id, so that two cars given the
    // same data compare equal.
    const std::string queries[] = {
        "select 'S', FirstDate, LastDate from DataSessions where CarId = :CarId order by FirstDate",
        "select 'P', s.FirstDate, d.MeasureTime, d.Path, d.Engine, d.TimePeriod, d.GasLevel, d.RawLevel1, "
        "d.GasLevel2, d.RawLevel2, d.Temperature, d.Latitude, d.Longitude, d.Height, d.HDOP, d.Sattelites, "
        "d.GasLeading, d.Tachograph, d.FuelRate, d.RawPath, d.RawGasLeading, d.RawTachPulses, d.RawFuelRate, "
        "d.RawAInput1 from " +
            table + " d join DataSessions s on s.IDs = d.SessionId where d.CarId = :CarId order by d.MeasureTime",
        "select 'E', s.FirstDate, e.EventDate, e.EventType, e.Artificial from CarEvents e join DataSessions s on "
        "s.IDs = e.SessionId where e.CarId = :CarId order by e.EventDate, e.EventType, e.Artificial",
    };
    std::vector<std::string> rows;
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->ReadTransaction();
    transaction->Start();
    for (const std::string& sql : queries) {
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL(sql);
        q.ParamByName("CarId").SetAsInteger(carId);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            std::string row;
            // Fields are joined as "S|first|last", with no bar before the first; a NULL reads
            // "null", which keeps it apart from 0 and from empty text.
            for (int i = 0; i < q.FieldCount(); ++i)
                row += (i ? "|" : "") + (q.Fields(i).IsNull() ? std::string("null") : q.Fields(i).AsString());
            rows.push_back(row);
        }
        q.Close();
    }
    transaction->Commit();
    return rows;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> out;
    // The iterator would throw on a missing folder; here it counts as one without files.
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ImportFaults
