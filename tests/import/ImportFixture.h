#pragma once
// Helpers of the import tests: device files written into a temporary folder, an observer that
// records the steps and can ask for an abort, and what a car has stored (series, points,
// events) read back in a form that two databases can be compared in.
#include "calccore/import/ImportObserver.h"
#include "platform/system/DateTime.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <functional>
#include <string>
#include <vector>

namespace ImportTest {

using Fixture::Bytes;

System::TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
std::string Text(const System::TDateTime& t);  // "yyyy-mm-dd hh:nn:ss.zzz"

// Plain statements on the thread's connection, each in its own committed transaction.
using Test::Exec;
using Test::Scalar;
long long Number(const std::string& sql);  // first column of the first row; 0 when none

// Records every step; abortWhen decides per step whether to ask for an abort.
// A fresh database whose parameter cache is off and whose raw-file backup copies nothing into
// the database unless copyToDb; removeAfter: sources go once their batch committed.
class CImportDbTest : public ::Test::CDatabaseTest {
protected:
    explicit CImportDbTest(bool removeAfter = false, bool copyToDb = false)
        : m_RemoveAfter(removeAfter), m_CopyToDb(copyToDb) {}
    void SetUp() override;

private:
    bool m_RemoveAfter;
    bool m_CopyToDb;
};

class CRecorder : public Alg::IImportObserver {
public:
    struct Step {
        int Position;
        std::string Name;
        int Total;
    };
    void OnStep(const int position, const std::string& step, const int total, bool* abort) override;
    int Count(const std::string& name) const;

    std::vector<Step> Steps;
    std::function<bool(const Step&)> AbortWhen;
};

// A temporary folder, removed with its contents at destruction.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    const std::string& Path() const { return m_Path; }
    std::string Write(const std::string& name, const Bytes& bytes) const;

private:
    std::string m_Path;
};

bool Exists(const std::string& path);

// A QDR02 (or TVK02) file: one date record at start (ignition on), then one data record per
// minute with the given raw levels, engine on.
Bytes QdrFile(int device, const System::TDateTime& start, const std::vector<int>& levels, bool tvk02 = false);
// A TVK06 file of records every `step` seconds from start (UTC fields), levels on channel 1.
std::vector<Fixture::TvkRecord> TvkRecords(const Fixture::Stamp& start, int count, int step, int level = 100);

// --- field days of a TVK06 tracker (10-s records, fill-ups, drains, stops) ---
// The tracker writes universal time, the car's history is local: records are laid so that
// their local times fill the local days, whatever the time zone the tests run in.
double LocalOffset();  // days
double LocalTime(const Fixture::TvkRecord& r);
void SetLocalTime(Fixture::TvkRecord& r, double local);
// The days from firstDay on, local, one after the other: the tank holds from one day to the next
// what it held at the end of the day before (startLitres at the first midnight).
std::vector<Fixture::TvkRecord> FieldDays(double firstDay, int days, int startLitres);
// A TVK06 file of the records of [from, to) local time, levels shifted by `corrected`.
std::string WriteRecords(const CTempFolder& folder, const std::string& name, int device,
                         const std::vector<Fixture::TvkRecord>& records, double from, double to, int corrected = 0);

// --- what a car has stored ---
struct SeriesRow {
    std::string First, Last;
    bool operator==(const SeriesRow&) const = default;
};
struct PointRow {
    std::string Time, SeriesFirst;
    long long Level, RawLevel, Engine, Lat, Lon, Period;
    double Path;
    bool operator==(const PointRow&) const = default;
};
struct EventRow {
    std::string Time, SeriesFirst;
    int Type, Artificial;
    bool operator==(const EventRow&) const = default;
};
struct Stored {
    std::vector<SeriesRow> Series;
    std::vector<PointRow> Points;
    std::vector<EventRow> Events;
    bool operator==(const Stored&) const = default;
};
Stored ReadStored(int carId);
std::string Describe(const Stored& s);
// The lines of each description that the other lacks.
std::string Diff(const Stored& got, const Stored& expected);

// Rows of the tables an import writes (any car): series, points of every table, events, cars.
struct RowCounts {
    long long Series, Points, Events, Cars, Devices, Backups;
    bool operator==(const RowCounts&) const = default;
};
RowCounts CountRows();

int CarOfAddress(const std::string& address);  // 0 when no tracker has that identifier

// Counts updates of points of every table (a trigger per table, made once per database).
void InstallUpdateCounter();
long long PointUpdates();

}  // namespace ImportTest
