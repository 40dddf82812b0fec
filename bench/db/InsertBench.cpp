// Rows per second of the ways to write measurement rows (the columns of a DeviceData table):
//   literal-block   EXECUTE BLOCK of the rows' text forms, compiled at every flush of 250 (at most
//                   20,000 rows: it is two orders of magnitude slower)
//   batch           DB::CPacketSQL as the writers use it (its choice of execution)
//   batch-blocks    DB::CPacketSQL forced to parameterised EXECUTE BLOCKs
//   prepared-row    one prepared INSERT executed per row
//   param-block     a prepared parameterised EXECUTE BLOCK of 100 rows
// and the reading of all rows back with one SELECT.
//
//   bench_db_insert [rows] [--db <connection string>] [--server] [--only <name> (and the base)] [--rounds <n>]
// An untimed write of the rows first grows the database file, so that every timed path finds
// the same free pages (300,000 rows unless told). The paths run in rounds (7 unless told), each
// round in the other order than the one before; a path's figure is its median. The ratio lines
// are the medians of the rounds' ratios, of wall time and (the _cpu lines) of the process's CPU
// time, and (the _best lines) the ratios of the best runs.
// Without --db a fresh embedded database (forced writes off) is made in a temporary folder;
// --server makes it behind a Firebird server started on loopback for the run.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/PacketSQL.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "foundation/DB/DBUpdater.h"
#include "bench/common/Rounds.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestDatabase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kColumns[] = {"CarId", "SessionId", "MeasureTime", "Path", "TimePeriod", "Level1", "Level2", "Engine",
                                "Latitude", "Longitude", "Height", "Speed", "Temperature", "RawLevel1", "RawLevel2",
                                "Sattelites", "RecvDate"};
const char* const kTypes[] = {"INTEGER", "INTEGER", "TIMESTAMP", "DOUBLE PRECISION", "INTEGER", "DOUBLE PRECISION",
                              "DOUBLE PRECISION", "SMALLINT", "DOUBLE PRECISION", "DOUBLE PRECISION", "DOUBLE PRECISION",
                              "DOUBLE PRECISION", "DOUBLE PRECISION", "DOUBLE PRECISION", "DOUBLE PRECISION", "SMALLINT",
                              "TIMESTAMP"};
constexpr int kColumnCount = 17;
constexpr long kLiteralRows = 20000;

std::string InsertText(const std::string& prefix) {
    std::string cols, vals;
    for (int i = 0; i < kColumnCount; ++i) {
        cols += std::string(i ? ", " : "") + kColumns[i];
        vals += std::string(i ? ", " : "") + prefix + kColumns[i];
    }
    return "insert into BenchDeviceData (IDs, " + cols + ") values (gen_id(BenchIdGen, 1), " + vals + ")";
}

// Sets the columns of row n on parameters first..first+16 of q.
void SetRow(TIBSQL& q, int first, long n) {
    const double t = 46000.0 + n / 86400.0;
    q.Params(first + 0).SetAsInteger(static_cast<int>(n % 10));
    q.Params(first + 1).SetAsInteger(static_cast<int>(n / 5000));
    q.Params(first + 2).SetAsDateTime(t);
    q.Params(first + 3).SetAsDouble(n * 0.01);
    q.Params(first + 4).SetAsInteger(1);
    q.Params(first + 5).SetAsDouble(100.0 + (n % 50) * 0.5);
    q.Params(first + 6).SetAsDouble(80.0 + (n % 30) * 0.25);
    q.Params(first + 7).SetAsInteger(static_cast<int>(n % 2));
    q.Params(first + 8).SetAsDouble(55.75 + n * 1e-6);
    q.Params(first + 9).SetAsDouble(37.61 + n * 1e-6);
    q.Params(first + 10).SetAsDouble(150.0);
    q.Params(first + 11).SetAsDouble((n % 90) * 1.0);
    q.Params(first + 12).SetAsDouble(21.5);
    q.Params(first + 13).SetAsDouble(1000.0 + n % 7);
    if (n % 3) q.Params(first + 14).SetAsDouble(900.0); else q.Params(first + 14).Clear();
    q.Params(first + 15).SetAsInteger(9);
    q.Params(first + 16).SetAsDateTime(t + 0.0001);
}

void Exec(TIBTransaction& t, const std::string& sql) { t.ExecuteImmediate(sql); }

void RecreateTable(TIBDatabase* db) {
    TIBTransaction t(db);
    t.StartTransaction();
    TIBSQL q(&t);
    q.SetSQL("select count(*) from rdb$relations where rdb$relation_name = 'BENCHDEVICEDATA'");
    q.ExecQuery();
    const bool exists = q.Fields(0).AsInteger() > 0;
    q.Close();
    if (exists) {
        Exec(t, "drop table BenchDeviceData");
        Exec(t, "drop sequence BenchIdGen");
    }
    t.Commit();
    t.StartTransaction();
    std::string ddl = "create table BenchDeviceData (IDs INTEGER NOT NULL PRIMARY KEY";
    for (int i = 0; i < kColumnCount; ++i) ddl += std::string(", ") + kColumns[i] + " " + kTypes[i];
    Exec(t, ddl + ")");
    Exec(t, "create sequence BenchIdGen");
    t.Commit();
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    long rows = 300000;
    std::string dbName, only;
    bool server = false;
    int roundCount = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--db" && i + 1 < argc) dbName = argv[++i];
        else if (a == "--rounds" && i + 1 < argc) roundCount = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--server") server = true;
        else rows = std::atol(argv[i]);
    }
    try {
        std::unique_ptr<Test::CTestDatabase> temp;
        std::unique_ptr<Test::CFirebirdServer> fbServer;
        std::string serverFolder;
        std::string password = std::getenv("ISC_PASSWORD") ? std::getenv("ISC_PASSWORD") : "masterkey";
        if (server) {
            serverFolder = Test::MakeTempFolder("torvel-bench-srv");
            fbServer = std::make_unique<Test::CFirebirdServer>(serverFolder);
            fbServer->Start();
            dbName = fbServer->ConnectionString(serverFolder + "/bench.fdb");
            password = fbServer->Password();
            if (!DB::CDBUpdater::CreateDatabase(dbName, fbServer->User(), password, false, nullptr)) {
                throw std::runtime_error("schema scripts failed");
            }
        } else if (dbName.empty()) {
            temp = std::make_unique<Test::CTestDatabase>();
            dbName = temp->ConnectionString();
        }
        auto& pool = DB::CConnectionPool::Instance();
        pool.SetDatabaseName(dbName);
        pool.SetLogin("SYSDBA", password);
        auto connection = pool.Connection();
        TIBDatabase* db = connection->Database();
        std::printf("%ld rows into %s\n", rows, dbName.c_str());

        const std::string insert = InsertText(":");
        struct SPath { const char* name; std::function<void()> run; long rows = 0; };
        std::vector<SPath> paths;

        paths.push_back({"literal-block", [&] {
            auto t = connection->WriteTransaction(false);
            TIBSQL q(t->IBTransaction());
            q.SetSQL(insert);
            q.Prepare();
            std::string block;
            int queued = 0;
            auto flush = [&] {
                TIBSQL b(t->IBTransaction());
                b.ParamCheck = false;
                b.SetSQL(" execute block as begin " + block + " end ");
                b.ExecQuery();
                block.clear();
                queued = 0;
            };
            for (long n = 0; n < std::min(rows, kLiteralRows); ++n) {
                SetRow(q, 0, n);
                block += DB::CPacketSQL::RenderText(&q) + "\n";
                if (++queued == 250) flush();
            }
            if (queued) flush();
            t->Commit();
        }, std::min(rows, kLiteralRows)});
        for (auto mode : {DB::CPacketSQL::EExecMode::Auto, DB::CPacketSQL::EExecMode::Block}) {
            paths.push_back({mode == DB::CPacketSQL::EExecMode::Auto ? "batch" : "batch-blocks", [&, mode] {
                auto t = connection->WriteTransaction(false);
                TIBSQL q(t->IBTransaction());
                q.SetSQL(insert);
                q.Prepare();
                DB::CPacketSQL packet(t.get());
                packet.SetExecMode(mode);
                for (long n = 0; n < rows; ++n) {
                    SetRow(q, 0, n);
                    packet.AddPacket(&q, 1);
                }
                packet.ExecutePackets();
                t->Commit();
            }});
        }
        paths.push_back({"prepared-row", [&] {
            auto t = connection->WriteTransaction(false);
            TIBSQL q(t->IBTransaction());
            q.SetSQL(insert);
            for (long n = 0; n < rows; ++n) {
                SetRow(q, 0, n);
                q.ExecQuery();
            }
            t->Commit();
        }});
        paths.push_back({"param-block", [&] {
            constexpr int kBlock = 100;
            auto t = connection->WriteTransaction(false);
            auto make = [&](int count) {
                std::string decl, body;
                for (int r = 0; r < count; ++r) {
                    std::string vals;
                    for (int i = 0; i < kColumnCount; ++i) {
                        const std::string p = "P" + std::to_string(r) + "_" + std::to_string(i);
                        decl += std::string(decl.empty() ? "" : ", ") + p + " " + kTypes[i] + " = ?";
                        vals += std::string(i ? ", :" : ":") + p;
                    }
                    body += "insert into BenchDeviceData values (gen_id(BenchIdGen, 1), " + vals + "); ";
                }
                auto q = std::make_unique<TIBSQL>(t->IBTransaction());
                q->ParamCheck = false;
                q->SetSQL("execute block (" + decl + ") as begin " + body + "end");
                q->Prepare();
                return q;
            };
            auto block = make(kBlock);
            TIBSQL single(t->IBTransaction());
            single.SetSQL(insert);
            long n = 0;
            for (; n + kBlock <= rows; n += kBlock) {
                for (int r = 0; r < kBlock; ++r) SetRow(*block, r * kColumnCount, n + r);
                block->ExecQuery();
            }
            for (; n < rows; ++n) {
                SetRow(single, 0, n);
                single.ExecQuery();
            }
            t->Commit();
        }});

        // The file grows to the rows' size once, untimed: otherwise the first path to write them
        // all pays for the growth and the later ones reuse the freed pages.
        RecreateTable(db);
        for (auto& p : paths)
            if (std::string(p.name) == "prepared-row") p.run();

        Bench::CRounds rounds;
        std::map<std::string, long> rowsOf;
        for (int r = 0; r < roundCount; ++r)
            for (int index : Bench::CRounds::Order(static_cast<int>(paths.size()), r)) {
                SPath& p = paths[static_cast<size_t>(index)];
                // The base of the ratio lines runs with any path.
                if (!only.empty() && only != p.name && std::string(p.name) != "prepared-row") continue;
                RecreateTable(db);
                const Bench::STimes times = Bench::Measure(p.run);
                const long n = p.rows ? p.rows : rows;
                rowsOf[p.name] = n;
                rounds.Add(p.name, times);
                std::printf("round %d %-14s %10.0f rows/s  (%ld rows, %.2f s, cpu %.2f s)\n", r + 1, p.name,
                            n / times.Wall, n, times.Wall, times.Cpu);
                std::fflush(stdout);
            }
        for (const auto& [name, n] : rowsOf) {
            const Bench::STimes m = rounds.Median(name);
            std::printf("median %-14s %10.0f rows/s  (wall %.2f s, cpu %.2f s)\n", name.c_str(), n / m.Wall, m.Wall,
                        m.Cpu);
        }
        const auto start = std::chrono::steady_clock::now();
        auto t = connection->ReadTransaction(false);
        TIBSQL q(t->IBTransaction());
        q.SetSQL("select * from BenchDeviceData");
        long read = 0;
        double sum = 0;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            sum += q.Fields(4).AsDouble();
            ++read;
        }
        t->Commit();
        const double s = Seconds(start);
        std::printf("%-14s %10.0f rows/s  (%ld rows, %.2f s, checksum %.0f)\n", "read-back", read / s, read, s, sum);
        // Each way of writing against one prepared INSERT per row: rows per second, of the rounds'
        // ratios and of the best runs.
        if (rowsOf.count("prepared-row")) {
            const double baseRows = static_cast<double>(rowsOf["prepared-row"]);
            for (const auto& [name, n] : rowsOf)
                if (name != "prepared-row") {
                    std::string key = name;
                    std::replace(key.begin(), key.end(), '-', '_');
                    const double rowsRatio = static_cast<double>(n) / baseRows;
                    const Bench::STimes time = rounds.Ratio(name, "prepared-row");
                    std::printf("ratio %s_vs_prepared_row %.2f\n", key.c_str(), rowsRatio / time.Wall);
                    std::printf("ratio %s_vs_prepared_row_cpu %.2f\n", key.c_str(), rowsRatio / time.Cpu);
                    std::printf("ratio %s_vs_prepared_row_best %.2f\n", key.c_str(),
                                rowsRatio / (rounds.Best(name).Wall / rounds.Best("prepared-row").Wall));
                }
        }
        t.reset();
        DB::CConnectionPtr none;
        connection = none;
        pool.CloseAll();
        if (fbServer) {
            fbServer.reset();
            std::error_code ec;
            std::filesystem::remove_all(serverFolder, ec);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_db_insert: %s\n", e.what());
        return 1;
    }
}
