// Several seats on one Firebird server (started by the test on loopback, with the security
// database closed to remote attachments as Debian ships it): TorvelDbInit creating and
// upgrading the database from the one ini form, the seats' account that holds no more than the
// seats' role, two seat processes sharing the data, and both surviving a server restart.
#include "tests/seats/SeatProcess.h"

#include "foundation/Customs/Customs.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/SeatAccount.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"


#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace {

namespace fs = std::filesystem;
using SeatTest::CChild;
using SeatTest::RunProgram;

const char* const kSeatLogin = "fleet_seat";
const char* const kSeatPassword = "Seat-pw-7";
const char* const kAppPassword = "Диспетчер-1";

// The seats' program and TorvelDbInit run as shipped: beside their own Torvel.ini. The seat
// program and TorvelDbInit are linked into the test's folder so that their ini, trace logs and trap
// files stay there.
class SeatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Server = std::make_unique<::Test::CFirebirdServer>(m_Folder.File("server"));
        fs::create_directories(m_Folder.File("server"));
        m_Server->Start();
        fs::create_directories(m_Folder.File("seat"));
        m_SeatProgram = m_Folder.File("seat/TorvelSeat");
        std::error_code ec;
        fs::create_hard_link(SEAT_PROGRAM, m_SeatProgram, ec);
        if (ec) fs::copy_file(SEAT_PROGRAM, m_SeatProgram);
        // TorvelDbInit too, with its libraries and the shipped maps it loads into a new database.
        m_DbInitProgram = ::Test::CopyProgram(DBINIT_PROGRAM, m_Folder.File("seat")).string();
        fs::create_directory_symlink(fs::path(DBINIT_PROGRAM).parent_path() / "Maps", m_Folder.File("seat/Maps"));
        WriteIni(m_Folder.File("seat/seats.fdb"));
    }
    void TearDown() override {
        DB::CConnectionPool::Instance().CloseAll();
        m_Server.reset();
    }

    // The one form: the server with its port, and the database's path on that server.
    void WriteIni(const std::string& alias) {
        Customs::CCustoms ini(IniPath());
        Customs::CDBCustoms db;
        db.Server = "localhost/" + std::to_string(m_Server->Port());
        db.Alias = alias;
        db.Login = kSeatLogin;
        db.Password = kSeatPassword;
        ini.SetDBCustoms(db);
    }
    // The ini kept on its server, naming another database there with the server administrator's
    // login: the administrator's own run, no seats' account needed.
    void PointIniAsAdministrator(const std::string& alias) {
        Customs::CCustoms ini(IniPath());
        Customs::CDBCustoms db = ini.DBCustoms();
        db.Alias = alias;
        db.Login = m_Server->User();
        db.Password = m_Server->Password();
        ini.SetDBCustoms(db);
    }
    std::string IniPath() const { return m_Folder.File("seat/Torvel.ini"); }
    std::string Alias() const { return Customs::CCustoms(IniPath()).DBCustoms().Alias; }
    std::string Connection() const { return m_Server->ConnectionString(Alias()); }

    SeatTest::SRun DbInit(bool admin = true) {
        std::vector<std::string> args = {m_DbInitProgram, "--ini", IniPath()};
        if (admin) args.insert(args.end(), {"--admin", "SYSDBA"});
        return RunProgram(args, {"ISC_PASSWORD=" + m_Server->Password()});
    }

    void UsePool(const std::string& user, const std::string& password) {
        ::Test::PointPoolAt(Connection(), user, password);
    }

    std::unique_ptr<CChild> StartSeat(const std::string& loginAnswers) {
        auto seat = std::make_unique<CChild>(std::vector<std::string>{m_SeatProgram},
                                             std::vector<std::string>{"LD_LIBRARY_PATH=" LIBRARY_DIRS},
                                             m_Folder.File("seat"));
        seat->Send(loginAnswers);
        return seat;
    }

    ::Test::CTempFolder m_Folder{"torvel-seats"};
    std::unique_ptr<::Test::CFirebirdServer> m_Server;
    std::string m_DbInitProgram;
    std::string m_SeatProgram;
};

// A day's file of a tracker: a point every 10 seconds, fuel level with sensor noise, a slow drain
// while driving and a fill-up over a few minutes.
std::string WriteTrackerFile(const std::string& path, int device) {
    std::mt19937 noise(7);
    std::normal_distribution<double> jitter(0, 1.5);
    std::vector<Fixture::TvkRecord> records;
    double level = 300;
    for (int i = 0; i < 720; ++i) {
        const int seconds = 8 * 3600 + i * 10;
        Fixture::TvkRecord r;
        r.Time = {2024, 3, 15, seconds / 3600, seconds / 60 % 60, seconds % 60};
        r.HasPos = r.HasHeight = true;
        r.Hdop = 1;
        r.Sats = 8;
        r.Lat = {55, 45, (i * 7) % 10000};
        r.Lon = {37, 37, (i * 3) % 10000};
        r.HeightDm = 1500;
        level += (i >= 300 && i < 330) ? 8 : -0.05;
        r.A1 = static_cast<int>(std::lround(level + jitter(noise)));
        r.A2 = 200;
        r.Status = 1;
        records.push_back(r);
    }
    Fixture::WriteFile(path, Fixture::Tvk06File(device, records));
    return path;
}

// --- creating and upgrading -------------------------------------------------------------------

// The scripts of the project up to `last`, as a database of an older release had them; without
// script `without` when given.
std::string OlderSchema(const ::Test::CTempFolder& folder, int last, int without = 0) {
    const std::string dir = folder.File(without ? "older-schema-" + std::to_string(without) : "older-schema");
    fs::create_directories(dir);
    const DB::CDBUpdater builtIn;
    for (const auto& [n, name] : builtIn.Scripts()) {
        if (n > last || n == without) continue;
        std::ofstream out(dir + "/" + fs::path(name).filename().string(), std::ios::binary);
        out << builtIn.ScriptText(n);
    }
    return dir;
}

TEST_F(SeatsTest, OneIniFormCreatesThenUpgradesAServerDatabase) {
    const int newest = DB::CDBUpdater().LastUpdateVersion();
    {
        SCOPED_TRACE("no database yet");
        const auto run = DbInit();
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_NE(run.Output.find("does not exist: creating it"), std::string::npos) << run.Output;
        EXPECT_NE(run.Output.find("seats' account fleet_seat holds the role TORVEL_SEAT"), std::string::npos)
            << run.Output;
    }
    {
        SCOPED_TRACE("the same ini again, seats attached");
        UsePool(kSeatLogin, kSeatPassword);
        { auto attached = DB::CConnectionPool::Instance().Connection(); }
        const auto run = DbInit();
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_NE(run.Output.find("exists and is up to date (schema version " + std::to_string(newest) + ")"),
                  std::string::npos)
            << run.Output;
        EXPECT_EQ(run.Output.find("creating"), std::string::npos) << run.Output;
        DB::CConnectionPool::Instance().CloseAll();
    }
    {
        SCOPED_TRACE("a database of an older release");
        WriteIni(m_Folder.File("seat/older.fdb"));
        ASSERT_TRUE(DB::CDBUpdater::CreateDatabase(Connection(), m_Server->User(), m_Server->Password(), false,
                                                   nullptr, OlderSchema(m_Folder, 90)));
        const auto run = DbInit();
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_NE(run.Output.find("exists: upgrading it from schema version 90 to " + std::to_string(newest)),
                  std::string::npos)
            << run.Output;
        UsePool(kSeatLogin, kSeatPassword);
        EXPECT_EQ(::Test::Scalar("select gen_id(DBVersion, 0) from rdb$database"), std::to_string(newest));
        EXPECT_EQ(::Test::Scalar("select Login from Users where IDs = 0"), "admin") << "the seats read the old data";
    }
}

// run.sh's form: an ini naming no database gets the embedded default beside it.
TEST(SeatsEmbedded, TheDefaultIsCreatedThenFoundUpToDate) {
    ::Test::CTempFolder folder("torvel-seats-embedded");
    const std::string ini = folder.File("Torvel.ini");
    std::ofstream(ini) << "[Refresh]\nRefreshPeriod=30\n";
    // Linked into the folder, so that its trace log stays there too.
    const std::string program = ::Test::CopyProgram(DBINIT_PROGRAM, folder.Path()).string();
    fs::create_directory_symlink(fs::path(DBINIT_PROGRAM).parent_path() / "Maps", folder.File("Maps"));
    const auto first = RunProgram({program, "--ini", ini}, {});
    EXPECT_EQ(first.ExitCode, 0) << first.Output;
    EXPECT_NE(first.Output.find("now names the embedded database " + folder.File("torvel.fdb")), std::string::npos)
        << first.Output;
    EXPECT_NE(first.Output.find("does not exist: creating it"), std::string::npos) << first.Output;
    const auto second = RunProgram({program, "--ini", ini}, {});
    EXPECT_EQ(second.ExitCode, 0) << second.Output;
    EXPECT_NE(second.Output.find("exists and is up to date"), std::string::npos) << second.Output;
}

// A creation on a server stopped at any moment: the file cannot be built aside and renamed, so
// the database keeps the mark of an unfinished creation, and the next run finishes it.
class EndsWhole : public SeatsTest {};

TEST_F(EndsWhole, AServerDatabaseWhoseCreationStoppedIsFinishedByTheNextRun) {
    const int newest = DB::CDBUpdater().LastUpdateVersion();
    struct SRow {
        const char* Name;
        const char* Log;     // the trace log names each statement before it runs
        const char* Output;  // or the program's output holds this
        int Signal;
    } rows[] = {{"the tables of points are being made", "CREATE TABLE DeviceData_4", nullptr, SIGKILL},
                {"the maps step", nullptr, "storing the shipped maps", SIGKILL},
                {"schema version 57 is reached", "ALTER SEQUENCE DBVersion RESTART WITH 57", nullptr, SIGTERM}};
    int n = 0;
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // The administrator's login in the ini: no account to make, the run's own database.
        PointIniAsAdministrator(m_Folder.File("seat/stopped-" + std::to_string(++n) + ".fdb"));
        const std::string output = m_Folder.File("output.txt"), log = m_Folder.File("seat/TorvelDbInit.log");
        fs::remove(log);
        {
            ::Test::CProgramRun run(m_DbInitProgram, {"--ini", IniPath()}, m_Folder.File("home"), output);
            const bool reached = run.WaitUntil(
                [&] {
                    return row.Log ? ::Test::ReadAll(log).find(row.Log) != std::string::npos
                                   : ::Test::ReadAll(output).find(row.Output) != std::string::npos;
                },
                300000);
            ASSERT_TRUE(reached) << ::Test::ReadAll(output);
            ::kill(run.Pid(), row.Signal);
            ASSERT_NE(run.WaitForExit(300000), -1);
        }
        const auto next = DbInit(false);
        EXPECT_EQ(next.ExitCode, 0) << next.Output;
        EXPECT_NE(next.Output.find("was left unfinished by an earlier run: finishing it"), std::string::npos)
            << next.Output;
        UsePool(m_Server->User(), m_Server->Password());
        EXPECT_EQ(::Test::Scalar("select gen_id(DBVersion, 0) from rdb$database"), std::to_string(newest));
        EXPECT_EQ(::Test::Scalar("select count(*) from GpsMaps"), "2");
        EXPECT_EQ(::Test::Count("from rdb$generators where rdb$generator_name = 'DBCREATIONUNFINISHED'"), 0);
        DB::CConnectionPool::Instance().CloseAll();
        const auto again = DbInit(false);
        EXPECT_NE(again.Output.find("exists and is up to date"), std::string::npos) << again.Output;
    }
}

// A seat started on a server database whose creation was cut (before the seats' role got its
// grants): the box says the database is unfinished and that TorvelDbInit finishes it, the
// engine's words on a line of their own; after TorvelDbInit the seat works.
class AdminMeets : public SeatsTest {};

TEST_F(AdminMeets, ASeatOnAServerDatabaseWhoseCreationWasCutIsToldToFinishIt) {
    ASSERT_EQ(DbInit().ExitCode, 0);  // the seats' account, on a database of its own
    // The creation, as the administrator, killed while it makes the tables of points.
    const std::string cut = m_Folder.File("seat/cut.fdb");
    PointIniAsAdministrator(cut);
    const std::string output = m_Folder.File("output.txt"), log = m_Folder.File("seat/TorvelDbInit.log");
    fs::remove(log);
    {
        ::Test::CProgramRun run(m_DbInitProgram, {"--ini", IniPath()}, m_Folder.File("home"), output);
        const bool reached = run.WaitUntil(
            [&] { return ::Test::ReadAll(log).find("CREATE TABLE DeviceData_4") != std::string::npos; }, 300000);
        ASSERT_TRUE(reached) << ::Test::ReadAll(output);
        ::kill(run.Pid(), SIGKILL);
        ASSERT_NE(run.WaitForExit(300000), -1);
    }
    WriteIni(cut);  // the seats' account again
    const char* binary = std::getenv("TORVEL_BINARY_DIR");
    const fs::path shots = fs::path(binary ? binary : ".") / "screenshots";
    fs::create_directories(shots);
    const std::string png = (shots / "TorvelStation_UnfinishedDatabase.png").string();
    fs::remove(png);
    {
        CChild seat({m_SeatProgram}, {"LD_LIBRARY_PATH=" LIBRARY_DIRS, "TORVEL_SEAT_BOX_PNG=" + png,
                                      "LANG=ru_RU.UTF-8", "LC_ALL=ru_RU.UTF-8"},
                    m_Folder.File("seat"));
        const std::string box = seat.WaitFor("box:");
        EXPECT_EQ(box.rfind("box: База данных ", 0), 0u) << seat.Transcript();
        EXPECT_NE(box.find(cut + " не достроена: её создание было прервано"), std::string::npos) << seat.Transcript();
        EXPECT_NE(box.find("Запустите TorvelDbInit"), std::string::npos) << seat.Transcript();
        EXPECT_NE(box.find("запустите программу снова.||no permission for USAGE access to GENERATOR DBVERSION"), std::string::npos) << seat.Transcript();
        EXPECT_EQ(seat.WaitFor("ended"), "ended") << seat.Transcript();
    }
    EXPECT_TRUE(fs::exists(png));
    const auto next = DbInit();
    EXPECT_EQ(next.ExitCode, 0) << next.Output;
    EXPECT_NE(next.Output.find("was left unfinished by an earlier run: finishing it"), std::string::npos)
        << next.Output;
    auto seat = StartSeat(std::string(kAppPassword) + "\n" + kAppPassword + "\n");
    EXPECT_EQ(seat->WaitFor("ready"), "ready") << seat->Transcript();
    seat->Send("quit");
    EXPECT_EQ(seat->WaitFor("ended"), "ended") << seat->Transcript();
}

// Every program that cannot work with the database says in Russian what failed and what to do,
// the engine's words once, after the program's, and does not end with 0: a table of the
// programs (run as shipped, beside the seats' ini) and what an administrator meets.
TEST_F(AdminMeets, EveryProgramSaysWhatFailedAndWhatToDo) {
    ASSERT_EQ(DbInit().ExitCode, 0);  // the seats' account, on a database of its own
    // A database the server's administrator made without the seats' role, as an older release
    // did: every table there, none granted to the seats.
    const std::string older = m_Folder.File("seat/older.fdb");
    const int seatRoleScript = 95;
    ASSERT_TRUE(DB::CDBUpdater::CreateDatabase(m_Server->ConnectionString(older), m_Server->User(),
                                               m_Server->Password(), false, nullptr,
                                               OlderSchema(m_Folder, 1000, seatRoleScript)));
    // The other programs each in a folder of its own (its libraries are linked beside it),
    // reading the same ini.
    const fs::path seat = m_Folder.File("seat");
    for (const char* program : {PLUGDEPLOY_PROGRAM, CHARTLOADER_PROGRAM, PORTWARDEN_PROGRAM, LIVEBOARD_PROGRAM}) {
        const fs::path folder = m_Folder.File(fs::path(program).filename().string());
        fs::create_directories(folder);
        fs::create_symlink(IniPath(), folder / "Torvel.ini");
        ::Test::CopyProgram(program, folder);
    }
    enum class EProgram { DbInit, Seat, PlugDeploy, ChartLoader, PortwardenAuto, LiveBoard };
    struct SProgram {
        EProgram Which;
        const char* Name;  // also of its trace log
    } programs[] = {{EProgram::DbInit, "TorvelDbInit"},     {EProgram::Seat, "TorvelSeat"},
                    {EProgram::PlugDeploy, "PlugDeploy"},   {EProgram::ChartLoader, "ChartLoader"},
                    {EProgram::PortwardenAuto, "Portwarden"}, {EProgram::LiveBoard, "LiveBoard"}};
    enum class ECase { StoppedServer, WrongPassword, MissingFolder, NoRightOnAnOldDatabase };
    struct SCase {
        ECase Which;
        const char* Name;
        const char* Says;    // what failed and what to do
        const char* Engine;  // the engine's words, after them
    } cases[] = {
        {ECase::StoppedServer, "stopped server", "сервер базы данных не отвечает. Запустите сервер Firebird",
         "Unable to complete network request"},
        {ECase::WrongPassword, "wrong password", "не принимает пользователя fleet_seat",
         "Your user name and password are not defined"},
        {ECase::MissingFolder, "missing folder", "такой базы данных нет", "No such file or directory"},
        {ECase::NoRightOnAnOldDatabase, "no right on an old database",
         "Запустите TorvelDbInit с этим же Torvel.ini от имени администратора сервера", "no permission for"},
    };
    for (const SCase& c : cases) {
        WriteIni(c.Which == ECase::NoRightOnAnOldDatabase ? older
                 : c.Which == ECase::MissingFolder      ? m_Folder.File("no-such-folder/seats.fdb")
                                                        : m_Folder.File("seat/seats.fdb"));
        if (c.Which == ECase::WrongPassword) {
            Customs::CCustoms ini(IniPath());
            Customs::CDBCustoms db = ini.DBCustoms();
            db.Password = "Changed-elsewhere-3";
            ini.SetDBCustoms(db);
        }
        if (c.Which == ECase::StoppedServer) m_Server->Stop();
        for (const SProgram& p : programs) {
            SCOPED_TRACE(std::string(p.Name) + ", " + c.Name);
            std::string says = c.Says;
            // TorvelDbInit works with the ini's login as the server knows it, and makes what is not there.
            if (p.Which == EProgram::DbInit && c.Which == ECase::WrongPassword)
                says = "сервер не принимает имя пользователя и пароль. Проверьте Login и Password";
            if (p.Which == EProgram::DbInit && c.Which == ECase::MissingFolder)
                says = "Не удалось создать базу данных " + Connection() + " (есть ли на сервере эта папка";
            const std::string output = m_Folder.File(std::string(p.Name) + ".txt");
            const fs::path bin = p.Which == EProgram::DbInit || p.Which == EProgram::Seat ? seat : fs::path(m_Folder.File(p.Name));
            const std::string log = (bin / (std::string(p.Name) + ".log")).string();
            fs::remove(log);
            std::string printed;
            int status = -1;
            if (p.Which == EProgram::Seat) {
                CChild seat({m_SeatProgram}, {"LD_LIBRARY_PATH=" LIBRARY_DIRS}, bin.string());
                seat.Send(std::string("admin\n") + kAppPassword + "\n");
                EXPECT_NE(seat.WaitFor("box:"), "") << seat.Transcript();
                status = seat.Wait();
                printed = seat.Transcript();
            } else if (p.Which == EProgram::DbInit) {
                // As the README runs it, with the administrator's password (a wrong one in the
                // row of a wrong password); as a seat where the administrator would upgrade.
                std::vector<std::string> args = {m_DbInitProgram, "--ini", IniPath()};
                if (c.Which != ECase::NoRightOnAnOldDatabase) args.insert(args.end(), {"--admin", m_Server->User()});
                const auto run = RunProgram(
                    args, {"ISC_PASSWORD=" + (c.Which == ECase::WrongPassword ? std::string("Wrong-admin-pw")
                                                                              : m_Server->Password())});
                status = run.ExitCode;
                printed = run.Output;
            } else {
                std::vector<std::string> args;
                if (p.Which == EProgram::PlugDeploy)
                    args = {"-i", (fs::path(PLUGDEPLOY_PROGRAM).parent_path() / "Reports/Графики.rpl").string()};
                if (p.Which == EProgram::PortwardenAuto) args = {"-auto"};
                ::Test::CProgramRun run(bin / p.Name, args, m_Folder.File(std::string("home-") + p.Name), output);
                ASSERT_TRUE(run.Started());
                if (p.Which == EProgram::ChartLoader || p.Which == EProgram::LiveBoard) {
                    // Its box waits: the error is logged as it comes up.
                    EXPECT_TRUE(run.WaitUntil(
                        [&] { return ::Test::ReadAll(log).find("[E]: ") != std::string::npos; }, 300000))
                        << ::Test::ReadAll(output) << ::Test::ReadAll(log);
                    ::kill(run.Pid(), SIGTERM);
                }
                const int wait = run.WaitForExit(300000);
                status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
                printed = ::Test::ReadAll(output);
                if (p.Which == EProgram::ChartLoader || p.Which == EProgram::LiveBoard) {
                    const std::string all = ::Test::ReadAll(log);
                    printed = all.substr(std::min(all.size(), all.find("[E]: ")));
                }
            }
            EXPECT_NE(status, 0) << printed;
            const size_t lead = printed.find(says);
            EXPECT_NE(lead, std::string::npos) << printed;
            const size_t engine = printed.find(c.Engine);
            EXPECT_NE(engine, std::string::npos) << printed;
            if (lead != std::string::npos && engine != std::string::npos) {
                EXPECT_GT(engine, lead) << "the engine's words come after the program's:\n" << printed;
                EXPECT_EQ(printed.find(c.Engine, engine + 1), std::string::npos) << "the engine's words twice:\n" << printed;
            }
        }
        if (c.Which == ECase::StoppedServer) m_Server->Start();
    }
}

// --- the seats' account -----------------------------------------------------------------------

std::string Role(const std::string& connection, const std::string& user, const std::string& password,
                 const std::string& role = DB::SeatRole) {
    TIBDatabase db;
    db.DatabaseName = connection;
    db.Params = {"user_name=" + user, "password=" + password, "sql_role_name=" + role};
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&tr);
    q.SetSQL("select trim(current_role) from rdb$database");
    q.ExecQuery();
    const std::string r = q.Fields(0).AsString();
    q.Close();
    tr.Commit();
    db.Close();
    return r;
}

TEST_F(SeatsTest, TheSeatsAccountWorksThroughItsRoleAndCannotDropTheDatabase) {
    ASSERT_EQ(DbInit().ExitCode, 0);
    EXPECT_EQ(Role(Connection(), kSeatLogin, kSeatPassword), "TORVEL_SEAT");

    UsePool(kSeatLogin, kSeatPassword);
    EXPECT_EQ(::Test::Scalar("select trim(current_user) from rdb$database"), "FLEET_SEAT");
    ::Test::Exec("insert into Cars(IDs, Name) values (gen_id(CarIdGen, 1), 'Газель')");
    EXPECT_EQ(::Test::Count("from Cars"), 1);
    EXPECT_EQ(::Test::Count("from Users"), 1);

    struct SRefused {
        const char* Name;
        std::string Sql;
    } refused[] = {
        {"new table", "create table Intruder (X integer)"},
        {"dropped table", "drop table ActionJournal"},
        {"new user", "create user INTRUDER password 'x'"},
        {"granted role", std::string("grant ") + DB::SeatRole + " to user INTRUDER"},
    };
    for (const SRefused& r : refused) {
        SCOPED_TRACE(r.Name);
        EXPECT_THROW(::Test::Exec(r.Sql), EIBError);
    }

    TIBDatabase db;
    db.DatabaseName = Connection();
    db.Params = {"user_name=" + std::string(kSeatLogin), "password=" + std::string(kSeatPassword),
                 std::string("sql_role_name=") + DB::SeatRole};
    db.Open();
    EXPECT_THROW(db.DropDatabase(), EIBInterBaseError);
    db.Close();
    EXPECT_TRUE(fs::exists(Alias())) << "the database is still there";

    // Without the role the account has no rights of its own.
    DB::CConnectionPool::Instance().CloseAll();
    TIBDatabase bare;
    bare.DatabaseName = Connection();
    bare.Params = {"user_name=" + std::string(kSeatLogin), "password=" + std::string(kSeatPassword)};
    bare.Open();
    TIBTransaction tr(&bare);
    tr.StartTransaction();
    TIBSQL q(&tr);
    q.SetSQL("select count(*) from Users");
    EXPECT_THROW(q.ExecQuery(), EIBInterBaseError);
}

TEST_F(SeatsTest, ObjectsOfLaterScriptsReachTheSeats) {
    ASSERT_EQ(DbInit().ExitCode, 0);
    const std::string dir = m_Folder.File("later-schema");
    fs::create_directories(dir);
    int last = 0;
    for (const auto& [n, path] : DB::CDBUpdater().Scripts()) {
        fs::create_symlink(path, dir + "/" + fs::path(path).filename().string());
        last = n;
    }
    const int later = last + 1;
    char name[32];
    std::snprintf(name, sizeof name, "/%04d_later.sql", later);
    std::ofstream(dir + name) << "CREATE SEQUENCE LaterIdGen;\n"
                                 "CREATE TABLE LaterTable (IDs INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(20));\n"
                                 "ALTER SEQUENCE DBVersion RESTART WITH "
                              << later << ";\n";
    {
        TIBDatabase admin;
        admin.DatabaseName = Connection();
        admin.Params = {"user_name=SYSDBA", "password=" + m_Server->Password()};
        admin.Open();
        DB::CDBUpdater updater(dir);
        ASSERT_TRUE(updater.Execute(&admin, nullptr));
        admin.Close();
    }
    UsePool(kSeatLogin, kSeatPassword);
    ::Test::Exec("insert into LaterTable(IDs, Name) values (gen_id(LaterIdGen, 1), 'новая')");
    EXPECT_EQ(::Test::Scalar("select Name from LaterTable"), "новая");
}

TEST_F(SeatsTest, TheSeatsAccountNeedsTheAdministratorToBeMade) {
    ASSERT_EQ(DbInit().ExitCode, 0);
    // A wrong administrator password changes nothing on the server.
    EXPECT_THROW(DB::CreateSeatAccount("localhost/" + std::to_string(m_Server->Port()), Alias(),
                                       DB::SAdminLogin{"SYSDBA", "wrong"}, "other_seat", "pw"),
                 EIBInterBaseError);
    EXPECT_THROW(Role(Connection(), "other_seat", "pw"), EIBInterBaseError);
    // The administrator sets a new password of an existing account.
    DB::CreateSeatAccount("localhost/" + std::to_string(m_Server->Port()), Alias(),
                          DB::SAdminLogin{"SYSDBA", m_Server->Password()}, kSeatLogin, "Changed-2");
    EXPECT_EQ(Role(Connection(), kSeatLogin, "Changed-2"), "TORVEL_SEAT");
    EXPECT_THROW(Role(Connection(), kSeatLogin, kSeatPassword), EIBInterBaseError);
}

// --- two seats --------------------------------------------------------------------------------

struct SOutage {
    const char* Name;
    bool Kill;  // a crash; otherwise a stop as a service restart does it
};

void PrintTo(const SOutage& outage, std::ostream* os) {
    *os << outage.Name;
}

class TwoSeats : public SeatsTest, public ::testing::WithParamInterface<SOutage> {};

TEST_P(TwoSeats, OneImportsTheOtherSeesTheCarsAndBothSurviveAServerRestart) {
    ASSERT_EQ(DbInit().ExitCode, 0);
    const std::string file = WriteTrackerFile(m_Folder.File("TVK06_004711.tvk"), 4711);

    // The first start sets the program administrator's password; the second seat logs in.
    auto first = StartSeat(std::string(kAppPassword) + "\n" + kAppPassword + "\n");
    ASSERT_EQ(first->WaitFor("ready"), "ready") << first->Transcript();
    auto second = StartSeat(std::string("admin\n") + kAppPassword + "\n");
    ASSERT_EQ(second->WaitFor("ready"), "ready") << second->Transcript();

    second->Send("cars");
    EXPECT_EQ(second->WaitFor("cars"), "cars 0") << second->Transcript();
    first->Send("import " + file);
    EXPECT_EQ(first->WaitFor("imported"), "imported") << first->Transcript();
    second->Send("cars");
    EXPECT_EQ(second->WaitFor("cars"), "cars 1") << second->Transcript();

    if (GetParam().Kill) {
        m_Server->Kill();
    } else {
        m_Server->Stop();
    }
    m_Server->Start();

    // One seat goes on working, the other is closed at once.
    first->Send("cars");
    EXPECT_EQ(first->WaitFor("cars"), "cars 1") << first->Transcript();
    first->Send("quit");
    second->Send("quit");
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_EQ(second->Wait(), 0);
    for (const CChild* seat : {first.get(), second.get()}) {
        EXPECT_EQ(seat->Transcript().find("box:"), std::string::npos) << seat->Transcript();
        EXPECT_EQ(seat->Transcript().find("error:"), std::string::npos) << seat->Transcript();
    }

    UsePool(kSeatLogin, kSeatPassword);
    EXPECT_EQ(::Test::Count("from ActionJournal where ActionType = 1"), 2) << "logins";
    EXPECT_EQ(::Test::Count("from ActionJournal where ActionType = 2"), 2) << "logouts";
    EXPECT_GT(::Test::Count("from DataSessions"), 0);
}

INSTANTIATE_TEST_SUITE_P(Outage, TwoSeats,
                         ::testing::Values(SOutage{"Crash", true}, SOutage{"ServiceRestart", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
