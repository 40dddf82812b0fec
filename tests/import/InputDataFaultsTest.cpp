// Behaviour of the import where a careless build loses or corrupts data: source files, the
// block set aside, the change signal, backup names, device look-up, the destructor's flush,
// the write walk and events that share a moment.
#include "ImportFixture.h"
#include "calccore/import/InputDataAlg.h"
#include "calccore/import/InputDataGeometry.h"
#include "domain/timeschemes/TimeScheme.h"
#include "domain/trackers/Torvel.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

using namespace ImportTest;
using Alg::CInputDataAlg;

namespace {

// Fixture for the tests below. The configuration manager is a process-wide singleton, so backup
// settings outlive the test that set them; SetUp puts backups off again before each test, and a
// test that needs copies or removal calls SetBackup itself before it reads a file.
class InputDataFaults : public Test::CDatabaseTest {
protected:
    // The base SetUp runs first, ahead of the calls on the configuration manager.
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        Config::CConfigMgr::Instance().SetCacheEnabled(false);
        SetBackup(false, false);
    }

    // Builds the parameters from scratch on each call, so a flag left out returns to its default
    // instead of keeping the value of an earlier call. The backup folder lies inside the test's
    // temporary folder, next to the source files, which lets a test list both with one walk.
    void SetBackup(bool makeCopy, bool removeAfter, bool ignoreErrors = false) {
        Config::CBackupParams params;
        params.CopyToDB = false;
        params.MakeCopy = makeCopy;
        params.RemoveAfter = removeAfter;
        params.IgnoreErrors = ignoreErrors;
        params.BackupDir = m_Folder.Path() + "/backup";
        Config::CConfigMgr::Instance().SetBackupParams(params);
    }

    // Writes one file per start time and returns the paths in the same order. Records are 10 s
    // apart, so the default five cover 40 s: a start at 10:00:00 gives points up to 10:00:40.
    std::vector<std::string> Tvk06Files(int device, const std::vector<Fixture::Stamp>& starts, int count = 5) {
        std::vector<std::string> paths;
        // The file's number is the size of the list before the push: d401_0.tvk, then d401_1.tvk.
        // A second call for the same device in one test starts at 0 again and writes to the same
        // names.
        for (const Fixture::Stamp& s : starts)
            paths.push_back(m_Folder.Write("d" + std::to_string(device) + "_" + std::to_string(paths.size()) + ".tvk",
                                           Fixture::Tvk06File(device, TvkRecords(s, count, 10))));
        return paths;
    }

    CTempFolder m_Folder;
};

// A folder that does not exist gives an empty list, since the directory iterator would throw on
// it. The order of the result is whatever the file system gives, so callers compare a single
// entry, the count or membership, not a sequence.
std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> out;
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(e.path().string());
    return out;
}

// The last argument of ReadFromFile decides when data are written: true holds the file in the
// pending batch, false writes the batch together with this file. The copy of the first file
// succeeds here, yet its source must stay, because removal has to wait for the commit of the whole
// batch.
TEST_F(InputDataFaults, SourceFilesGoOnlyWhenTheBatchCommitted) {
    SetBackup(true, true);
    // The second file's day folder cannot be made: its copy fails after the first was copied.
    const std::vector<std::string> files = Tvk06Files(401, {{2024, 3, 15, 10, 0, 0}, {2024, 3, 16, 10, 0, 0}});
    std::filesystem::create_directories(m_Folder.Path() + "/backup/ID_000401");
    // An ordinary file takes the name of the day folder, so a directory of that name cannot be
    // created. The parent folder has to exist before this file can be written.
    Fixture::WriteFile(m_Folder.Path() + "/backup/ID_000401/2024-03-16", {1});
    const RowCounts before = CountRows();
    CInputDataAlg alg(false);
    CRecorder rec;
    EXPECT_TRUE(alg.ReadFromFile(files[0], &rec, nullptr, nullptr, true));
    EXPECT_THROW(alg.ReadFromFile(files[1], &rec, nullptr, nullptr, false), std::exception);
    EXPECT_TRUE(Exists(files[0]));
    EXPECT_TRUE(Exists(files[1]));
    EXPECT_EQ(CountRows(), before);
    EXPECT_EQ(alg.BadFile().BlockName(), files[1]) << "the block whose backup failed is set aside";
    // The block that failed has left the pending list; the first file, whose rows were rolled back
    // with it, still waits there.
    EXPECT_EQ(alg.ProcessFiles().size(), 1u);
    EXPECT_EQ(rec.Count("Ошибка при вставке"), 2);

    // Once the obstacle is gone the pending file is loaded, copied and removed.
    std::filesystem::remove(m_Folder.Path() + "/backup/ID_000401/2024-03-16");
    // A second object is used because the first still holds files[0] as pending; this call
    // therefore writes files[1] alone.
    CInputDataAlg again(false);
    EXPECT_TRUE(again.ReadFromFile(files[1], &rec, nullptr, nullptr, false));
    EXPECT_FALSE(Exists(files[1]));
    // Named by the newest point of the file (13:00:40 Moscow time).
    EXPECT_EQ(FilesUnder(m_Folder.Path() + "/backup/ID_000401/2024-03-16"),
              std::vector<std::string>{m_Folder.Path() + "/backup/ID_000401/2024-03-16/2024_03_16__13_00_40.tvk"});
}

// Same obstacle as in the test above, but with IgnoreErrors set. The import then counts as done
// for both files, while removal is still decided per file by whether its copy was made.
TEST_F(InputDataFaults, ASourceWhoseCopyFailedIsKeptWhenErrorsAreIgnored) {
    SetBackup(true, true, true);
    const std::vector<std::string> files = Tvk06Files(420, {{2024, 3, 15, 10, 0, 0}, {2024, 3, 16, 10, 0, 0}});
    // The second day's folder cannot be made, so only the first file gets a copy.
    std::filesystem::create_directories(m_Folder.Path() + "/backup/ID_000420");
    Fixture::WriteFile(m_Folder.Path() + "/backup/ID_000420/2024-03-16", {1});
    CInputDataAlg alg(false);
    CRecorder rec;
    EXPECT_TRUE(alg.ReadFromFile(files[0], &rec, nullptr, nullptr, true));
    EXPECT_TRUE(alg.ReadFromFile(files[1], &rec, nullptr, nullptr, false));
    EXPECT_EQ(alg.LoadedFiles().size(), 2u) << "the failed copy does not fail the import";
    EXPECT_FALSE(Exists(files[0])) << "copied, so removed";
    EXPECT_TRUE(Exists(files[1])) << "no copy exists: the source is the only one left";
}

// Damage in a held file shows up when the batch is written, not when the file is handed over. The
// failure must then be pinned on the damaged block, although the call that throws was given a
// different file.
TEST_F(InputDataFaults, TheDamagedBlockOfABatchIsSetAside) {
    std::vector<std::string> files =
        Tvk06Files(402, {{2024, 3, 15, 10, 0, 0}, {2024, 3, 15, 11, 0, 0}, {2024, 3, 15, 12, 0, 0}});
    Bytes damaged = Fixture::Tvk06File(402, TvkRecords({2024, 3, 15, 11, 0, 0}, 5, 10));
    // A record takes 25 bytes, so a cut of 7 bytes cannot fall on a record boundary: the file ends
    // in part of a record.
    damaged.resize(damaged.size() - 7);
    Fixture::WriteFile(files[1], damaged);
    CInputDataAlg alg(false);
    CRecorder rec;
    EXPECT_TRUE(alg.ReadFromFile(files[0], &rec, nullptr, nullptr, true));
    // The read of the damaged file succeeds because it is just held.
    EXPECT_TRUE(alg.ReadFromFile(files[1], &rec, nullptr, nullptr, true));
    EXPECT_THROW(alg.ReadFromFile(files[2], &rec, nullptr, nullptr, false), std::exception);
    EXPECT_EQ(alg.BadFile().BlockName(), files[1]);
    std::vector<std::string> pending;
    for (const Alg::CDataBlock& b : alg.ProcessFiles()) pending.push_back(b.BlockName());
    // The remaining blocks keep their order of arrival, without the damaged one between them.
    EXPECT_EQ(pending, (std::vector<std::string>{files[0], files[2]}));
    // The good ones go in with the next flush.
    CRecorder calm;
    alg.FlushPackets(&calm, nullptr, nullptr, true);
    EXPECT_TRUE(alg.ProcessFiles().empty());
    // The two good files start at 10:00 and 12:00 of one day, so their points end up in one stored
    // series.
    EXPECT_EQ(ReadStored(CarOfAddress("402")).Series.size(), 1u);
}

// A file of the batch gone before the batch is written: the log names the file and the
// system's reason apart, "…tvk: No such file or directory", and keeps each record on one line.
TEST_F(InputDataFaults, AFileGoneBeforeItsBatchIsWrittenIsLoggedWithItsReasonApart) {
    // The loop at the end of this test empties the pending list. The destructor writes whatever is
    // still pending, and it would otherwise try the vanished file again.
    const std::vector<std::string> files = Tvk06Files(403, {{2024, 3, 15, 10, 0, 0}, {2024, 3, 15, 11, 0, 0}});
    CInputDataAlg alg(false);
    CRecorder rec;
    const ::Test::CLogLines log;
    ASSERT_TRUE(alg.ReadFromFile(files[0], &rec, nullptr, nullptr, true));
    // Removed after it was accepted and before the write: the batch opens its files again when it
    // is written, so the loss surfaces in the next call.
    std::filesystem::remove(files[0]);
    EXPECT_THROW(alg.ReadFromFile(files[1], &rec, nullptr, nullptr, false), std::exception);
    EXPECT_GE(log.Count("Ошибка при загрузке файла " + files[0] + ": No such file or directory"), 1u) << log.Text();
    // A carriage return between the file name and the reason would split one record over two
    // lines.
    EXPECT_EQ(log.Text().find('\r'), std::string::npos) << log.Text();
    while (!alg.ProcessFiles().empty()) alg.RemoveBadFromPacketsList(alg.ProcessFiles().front());
}

// A new car is signalled by inserting a car named 'fake'. The trigger makes that insert fail, and
// the import must still report success, since its own data were committed before the signal.
TEST_F(InputDataFaults, AFailingChangeSignalDoesNotUndoACommittedBatch) {
    Exec("create exception NoFakeCars 'no fake cars'");
    Exec(
        "create trigger NoFakeCars for Cars before insert as begin if (new.Name = 'fake') then exception "
        "NoFakeCars; end");
    // Dropped by a destructor so that an ASSERT that leaves the test early still cleans the
    // database. The trigger goes first because it depends on the exception. The import object is
    // declared later and is therefore destroyed before the trigger is dropped.
    struct Drop {
        ~Drop() {
            Exec("drop trigger NoFakeCars");
            Exec("drop exception NoFakeCars");
        }
    } drop;
    const std::vector<std::string> files = Tvk06Files(403, {{2024, 3, 15, 10, 0, 0}});
    CInputDataAlg alg(false);
    CRecorder rec;
    EXPECT_TRUE(alg.ReadFromFile(files[0], &rec, nullptr, nullptr, false));
    EXPECT_EQ(alg.LoadedFiles().size(), 1u);
    // The signal's failure is not blamed on the file: no block is set aside.
    EXPECT_TRUE(alg.BadFile() == Alg::CDataBlock::Empty());
    const int car = CarOfAddress("403");
    ASSERT_NE(car, 0);
    EXPECT_EQ(ReadStored(car).Points.size() >= 5, true);
}

// A new car's move that fails after its batch committed is owed, and said so in the log; the
// next committed batch of any import gives it (a seat that read its list before the commit sees
// the car then), once: the batch after that moves nothing.
TEST_F(InputDataFaults, AnOwedNewCarNoticeIsGivenByTheNextCommittedBatchOnce) {
    // What is owed belongs to the class and not to one import object, so it can carry over between
    // objects and tests.
    CInputDataAlg::GiveOwedCarsNotice();  // nothing owed from an earlier test
    // The sequence counts attempts. Firebird sequences stand outside transactions, so a number
    // taken by an insert that fails stays taken, while a counter kept in a table would be rolled
    // back with it.
    Exec("create sequence GEN_TEST_MOVES");
    Exec("create table TestMoveGate (Refuse integer)");
    Exec("insert into TestMoveGate (Refuse) values (1)");
    Exec("create exception NoMove 'the move is held back'");
    // The number is taken before the gate is looked at, so a refused move counts as well. While
    // Refuse is 1 the insert of 'fake' raises the exception; with 0 it passes.
    Exec(
        "create trigger TestMoves for Cars active before insert position 0 as declare v bigint; begin "
        "if (new.Name = 'fake') then begin v = gen_id(GEN_TEST_MOVES, 1); "
        "if (exists(select 1 from TestMoveGate where Refuse = 1)) then exception NoMove; end end");
    // The trigger depends on the exception, the table and the sequence, so it has to be dropped
    // before them.
    struct Drop {
        ~Drop() {
            Exec("drop trigger TestMoves");
            Exec("drop exception NoMove");
            Exec("drop table TestMoveGate");
            Exec("drop sequence GEN_TEST_MOVES");
        }
    } drop;
    // A step of 0 reads the sequence without advancing it.
    auto moves = [] { return Number("select gen_id(GEN_TEST_MOVES, 0) from rdb$database"); };
    const char* const owed = "Уведомление о новой машине будет отправлено после восстановления связи";
    const char* const given = "Уведомление о новой машине отправлено после восстановления связи";
    // 360 records 10 s apart fill an hour, 08:00:00 to 08:59:50, so the three files follow each
    // other without a gap.
    const std::vector<std::string> files =
        Tvk06Files(406, {{2024, 3, 15, 8, 0, 0}, {2024, 3, 15, 9, 0, 0}, {2024, 3, 15, 10, 0, 0}}, 360);
    CRecorder rec;
    const ::Test::CLogLines log;

    // The new car's batch commits; its move fails.
    ASSERT_TRUE(CInputDataAlg(false).ReadFromFile(files[0], &rec, nullptr, nullptr, false));
    ASSERT_NE(CarOfAddress("406"), 0);
    // One attempt, the one refused by the gate.
    EXPECT_EQ(moves(), 1);
    EXPECT_EQ(log.Count(owed), 1u) << log.Text();
    EXPECT_EQ(log.Count(given), 0u) << log.Text();

    // The next batch, of the same car, commits: it gives the owed move.
    Exec("update TestMoveGate set Refuse = 0");
    // The car exists by now, so this batch has no new car of its own to signal: the second attempt
    // can be no other than the owed one.
    ASSERT_TRUE(CInputDataAlg(false).ReadFromFile(files[1], &rec, nullptr, nullptr, false));
    EXPECT_EQ(moves(), 2) << "the owed move after the next committed batch";
    EXPECT_EQ(log.Count(given), 1u) << log.Text();

    // Nothing is owed any more.
    ASSERT_TRUE(CInputDataAlg(false).ReadFromFile(files[2], &rec, nullptr, nullptr, false));
    EXPECT_EQ(moves(), 2) << "a move given again";
    EXPECT_EQ(log.Count(given), 1u) << log.Text();
    EXPECT_EQ(log.Count(owed), 1u) << log.Text();
    // With nothing owed the call succeeds and makes no further attempt, as the unchanged count
    // below shows.
    EXPECT_TRUE(CInputDataAlg::GiveOwedCarsNotice());
    EXPECT_EQ(moves(), 2);
}

// Covers two demands on a copy's name: a car name holding path parts must not lead out of the
// backup folder, and two copies that would get the same name must both survive.
TEST_F(InputDataFaults, BackupCopiesStayInsideTheBackupFolderAndDoNotOverwriteEachOther) {
    SetBackup(true, false);
    const std::vector<std::string> first = Tvk06Files(404, {{2024, 3, 15, 10, 0, 0}});
    CRecorder rec;
    {
        CInputDataAlg alg(false);
        ASSERT_TRUE(alg.ReadFromFile(first[0], &rec, nullptr, nullptr, false));
    }
    const int car = CarOfAddress("404");
    // The name carries parent steps with both kinds of slash. It is changed after the first
    // import, which created the car, so the next two copies are made under it.
    Exec("update Cars set Name = '../../escape/..\\..\\x' where IDs = " + std::to_string(car));
    // Two files whose newest points fall in the same second.
    const std::string a = m_Folder.Write("a.tvk", Fixture::Tvk06File(404, TvkRecords({2024, 3, 15, 11, 0, 0}, 5, 10)));
    const std::string b = m_Folder.Write("b.tvk", Fixture::Tvk06File(404, TvkRecords({2024, 3, 15, 11, 0, 20}, 3, 10)));
    CInputDataAlg alg(false);
    ASSERT_TRUE(alg.ReadFromFile(a, &rec, nullptr, nullptr, true));
    ASSERT_TRUE(alg.ReadFromFile(b, &rec, nullptr, nullptr, false));
    const std::string root = std::filesystem::canonical(m_Folder.Path() + "/backup").string();
    const std::vector<std::string> copies = FilesUnder(root);
    // The first file's copy plus two more. An overwritten copy, or one that climbed out of the
    // backup folder, would leave the count short.
    EXPECT_EQ(copies.size(), 3u);
    // RemoveAfter is off, so the three sources are still there; any other file found beside the
    // backup folder is a stray copy.
    for (const std::string& f : FilesUnder(m_Folder.Path()))
        if (f.find("/backup/") == std::string::npos) {
            EXPECT_TRUE(f == first[0] || f == a || f == b) << "written outside the backup folder: " << f;
        }
}

// One look-up: the address a car is stored with, the address asked for, and whether the two must
// match.
struct AddressCase {
    const char* Stored;
    const char* Asked;
    bool Found;
};

// The asked addresses hold the SQL pattern signs _ and %. Matched as a pattern, "555_24" would
// find 555124 and "55%" would find several. SQL equality also ignores trailing blanks, so "555128
// " must be told apart from "555128" explicitly. Where the signs are part of the stored address,
// they must match themselves.
TEST_F(InputDataFaults, TrackersAreFoundByTheirExactAddress) {
    const AddressCase cases[] = {
        {"555123", "555123", true}, {"555124", "555_24", false}, {"555125", "55%", false},
        {"5551_6", "5551_6", true}, {"5551%7", "5551%7", true},  {"555128", "555128 ", false},
    };
    // Cars added by earlier rounds stay in the database, so later look-ups also run against those
    // addresses.
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(std::string(c.Stored) + " / " + c.Asked);
        CInputDataAlg::AddCar(c.Stored, "");
        CInputDataAlg alg(false);
        EXPECT_EQ(alg.DetectDevice(c.Asked, nullptr), c.Found);
        if (c.Found) { EXPECT_EQ(alg.TorvelNum(), c.Asked); }
    }
    CInputDataAlg alg(false);
    // A tracker passed in is taken as it is: no car with address 777 was added, and still the
    // look-up succeeds with the car id set here.
    Torvel::CTorvel mine(0);
    mine.SetIdentifier("777");
    mine.SetCarId(12345);
    EXPECT_TRUE(alg.DetectDevice("777", &mine));
    EXPECT_EQ(alg.CarId(), 12345);
}

TEST_F(InputDataFaults, AnUnknownDeviceGetsOneCarAlsoFromTwoImportsAtOnce) {
    const std::vector<std::string> one = Tvk06Files(405, {{2024, 3, 15, 10, 0, 0}, {2024, 3, 15, 11, 0, 0}});
    for (const std::string& f : one) {
        CInputDataAlg alg(false);
        CRecorder rec;
        ASSERT_TRUE(alg.ReadFromFile(f, &rec, nullptr, nullptr, false));
    }
    EXPECT_EQ(Number("select count(*) from Cars where Name = 'ID 000405'"), 1);

    // Two threads import different files of one unknown device at once. Both may find no car, yet
    // one must be left, holding the points of both files in a single series. Three rounds with
    // fresh devices give the race more chances to show.
    for (int round = 0; round < 3; ++round) {
        const int device = 406 + round;
        const std::vector<std::string> two = Tvk06Files(device, {{2024, 3, 15, 10, 0, 0}, {2024, 3, 15, 12, 0, 0}});
        std::vector<std::thread> threads;
        // Sized before the threads start; each thread writes its own element, so no lock is
        // needed. They are read after the joins.
        std::vector<std::string> errors(2);
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                // An exception that leaves a thread's function ends the whole program, so it is
                // turned into text and checked in the main thread.
                try {
                    CInputDataAlg alg(false);
                    CRecorder rec;
                    alg.ReadFromFile(two[i], &rec, nullptr, nullptr, false);
                } catch (const std::exception& e) {
                    errors[i] = e.what();
                }
                // The pool keeps connections by thread, so the worker closes its own before it
                // ends.
                DB::CConnectionPool::Instance().CloseThreadConnections(DB::CConnectionPool::Instance().ThreadKey());
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(errors, (std::vector<std::string>{"", ""}));
        char name[32];
        std::snprintf(name, sizeof name, "ID %06d", device);
        EXPECT_EQ(Number(std::string("select count(*) from Cars where Name = '") + name + "'"), 1) << name;
        EXPECT_EQ(ReadStored(CarOfAddress(std::to_string(device))).Series.size(), 1u);
    }
}

TEST_F(InputDataFaults, ABatchIsWrittenInOneBatchTransaction) {
    const std::vector<std::string> files = Tvk06Files(413, {{2024, 3, 15, 10, 0, 0}, {2024, 3, 15, 11, 0, 0}});
    std::vector<int> metas;
    CRecorder rec;
    // The abort hook serves as a probe here: it notes the connection's count at the insert and
    // copy steps and returns false, so nothing is stopped. It runs within the import call, on the
    // connection of that thread.
    rec.AbortWhen = [&](const CRecorder::Step& s) {
        if (s.Name == "Вставка данных" || s.Name == "Копирование файла")
            metas.push_back(DB::CConnectionPool::Instance().Connection()->MetasCount());
        return false;
    };
    CInputDataAlg alg(false);
    EXPECT_TRUE(alg.ReadFromFile(files[0], &rec, nullptr, nullptr, true));
    EXPECT_TRUE(metas.empty());
    EXPECT_TRUE(alg.ReadFromFile(files[1], &rec, nullptr, nullptr, false));
    // Must stop the test when empty: min_element would return the end iterator, which may not be
    // dereferenced.
    ASSERT_FALSE(metas.empty());
    // Minimum and maximum both 1 mean that the count was 1 at each noted step: neither a write
    // outside the batch transaction nor a second one begun within it.
    EXPECT_EQ(*std::min_element(metas.begin(), metas.end()), 1);
    EXPECT_EQ(*std::max_element(metas.begin(), metas.end()), 1);
    EXPECT_EQ(DB::CConnectionPool::Instance().Connection()->MetasCount(), 0);
}

// Calls Backup directly, without a read before it. The second call meets a block that is already
// pending and must not add it again.
TEST_F(InputDataFaults, TheBackupOfOneBlockAddsItToTheBatchOnce) {
    const std::vector<std::string> files = Tvk06Files(414, {{2024, 3, 15, 10, 0, 0}});
    Alg::CDataBlock block;
    block.SetBlockFile(files[0]);
    CInputDataAlg alg(false);
    // Nothing was read: nothing is copied and the file stays, but the block is in the batch once.
    for (int i = 0; i < 2; ++i) alg.Backup(block, At(2024, 1, 1), false, nullptr);
    EXPECT_EQ(alg.ProcessFiles().size(), 1u);
    EXPECT_TRUE(Exists(files[0]));
}

// Stands in for an observer whose owner has finished. The object really stays alive, so a late
// call is reported as a test failure instead of touching freed memory.
class CGoneObserver : public CRecorder {
public:
    void OnStep(const int position, const std::string& step, const int total, bool* abort) override {
        if (Gone) ADD_FAILURE() << "step " << step << " reported to an observer that is gone";
        CRecorder::OnStep(position, step, total, abort);
    }
    bool Gone = false;
};

// The observer is declared outside the inner block and so outlives the import object; Gone is set
// as the last act before the destructor runs. The flush must still do the full job: store both
// files' points and remove the sources.
TEST_F(InputDataFaults, TheDestructorFlushesWithoutTheObserverOfTheLastCall) {
    SetBackup(false, true);
    const std::vector<std::string> files = Tvk06Files(410, {{2024, 3, 15, 10, 0, 0}, {2024, 3, 15, 11, 0, 0}});
    CGoneObserver observer;
    {
        CInputDataAlg alg(false);
        for (const std::string& f : files) EXPECT_TRUE(alg.ReadFromFile(f, &observer, nullptr, nullptr, true));
        EXPECT_EQ(alg.ProcessFiles().size(), 2u);
        observer.Gone = true;
    }
    EXPECT_EQ(ReadStored(CarOfAddress("410")).Points.size() >= 10, true);
    for (const std::string& f : files) EXPECT_FALSE(Exists(f)) << f;
}

// Two points 74 years apart. A walk over each day between them would cover about 27,000 days; the
// write has to go straight to the two shifts with data.
TEST_F(InputDataFaults, WritingVisitsOnlyTheShiftsThatHoldData) {
    CInputDataAlg::AddCar("411", "");
    CInputDataAlg alg(false);
    ASSERT_TRUE(alg.DetectDevice("411", nullptr));
    alg.SetTimeScheme(new TimeScheme::CTimeScheme(alg.CarId()));
    for (const System::TDateTime& t : {At(1950, 1, 1, 10), At(2024, 1, 1, 10)}) {
        Device::CDeviceData p(0);
        p.SetTime(t);
        p.SetTimePeriod(60);
        alg.Data().push_back(p);
    }
    CRecorder rec;
    alg.SetObserver(&rec);
    // Comes after the points are added and before the write, because the limits are worked out
    // from the data present at this moment.
    alg.CalcDateLimits();
    alg.WriteData();
    EXPECT_LT(rec.Steps.size(), 20u);
    EXPECT_EQ(ReadStored(alg.CarId()).Series.size(), 2u);
}

// Two events of different type share one time. Matching stored events by time alone would take one
// for the other, so the second import could lose or overwrite one.
TEST_F(InputDataFaults, EventsAtOneMomentAreEachKeptOnASecondImport) {
    CInputDataAlg::AddCar("412", "");
    // Builds a fresh import object with the same point and events on each call, so the second run
    // knows of the first through the database alone.
    auto write = [] {
        CInputDataAlg alg(false);
        EXPECT_TRUE(alg.DetectDevice("412", nullptr));
        alg.SetTimeScheme(new TimeScheme::CTimeScheme(alg.CarId()));
        alg.SetTrackerFormat(true);
        const System::TDateTime t = At(2024, 2, 1, 10);
        Device::CDeviceData p(0);
        p.SetTime(t);
        alg.Data().push_back(p);
        for (auto type : {Device::CCarEvent::evIgnitionOn, Device::CCarEvent::evPowerOn}) {
            Device::CCarEvent e(0);
            e.SetEventType(type);
            e.SetEventDate(t);
            alg.Events().push_back(e);
        }
        CRecorder rec;
        alg.SetObserver(&rec);
        alg.CalcDateLimits();
        alg.WriteData();
        return alg.CarId();
    };
    const int car = write();
    const Stored first = ReadStored(car);
    ASSERT_EQ(first.Events.size(), 2u);
    write();
    EXPECT_EQ(ReadStored(car), first) << Diff(ReadStored(car), first);
}

}  // namespace

namespace {

// The first case has a segment of no length, where a projection has no length to divide by: the
// result is the distance to the point, the root of 9 + 16 + 144 = 13. The next cases check that
// the nearest point is held within the ends: for x = 5 on a segment from 0 to 2 the distance is 3,
// not 0 as for an endless line.
TEST(InputDataGeometry, PointToSegmentDistance3D) {
    struct Case {
        const char* Name;
        double P[3], A[3], B[3];
        double Expected;
    } cases[] = {
        {"segment of one point", {3, 4, 12}, {0, 0, 0}, {0, 0, 0}, 13},
        {"point on the segment", {1, 1, 1}, {0, 0, 0}, {2, 2, 2}, 0},
        {"beyond the end", {5, 0, 0}, {0, 0, 0}, {2, 0, 0}, 3},
        {"before the start", {-1, 0, 0}, {0, 0, 0}, {2, 0, 0}, 1},
        {"beside the middle", {1, 2, 0}, {0, 0, 0}, {2, 0, 0}, 2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(
            Helper::PointToSegmentDistance3D(c.P[0], c.P[1], c.P[2], c.A[0], c.A[1], c.A[2], c.B[0], c.B[1], c.B[2]),
            c.Expected, 1e-9)
            << c.Name;
}

}  // namespace
