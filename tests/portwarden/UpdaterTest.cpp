/*
 * Takes the server updater through whole update checks against a release published on a local web
 * server, then tests its schedule, its text parsing and the launcher alone. The fixture writes a
 * setup and its version description into the served folder; the updater fetches the description,
 * compares builds, downloads the setup, checks digest and signature, and hands an open descriptor
 * to the launcher. A recording launcher stands at the end of that path, so nothing is installed.
 * Most cases call the check on the test's own thread, which lets them read the log and the
 * launcher without locks.
 */
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/httpget/HttpDownload.h"
#include "platform/signverify/SetupSignature.h"
#include "platform/signverify/SignatureVerifier.h"
#include "portwarden/updater/ServerUpdater.h"
#include "portwarden/updater/SetupLauncher.h"
#include "tests/portwarden/LoopbackHttp.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using Alg::CServerUpdater;
using ::testing::HasSubstr;

namespace {

// Two hex digits for each digest byte, 32 for MD5; hex has a third place for the terminating zero
// that snprintf writes. Both letter cases are offered because a description may carry either.
std::string Md5Hex(const std::string& data, bool lower) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
    std::string s;
    char hex[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(hex, sizeof hex, lower ? "%02x" : "%02X", md[i]);
        s += hex;
    }
    return s;
}

// Creates the missing folders above the file and replaces a file already there. The stream is a
// temporary, so it is flushed and closed before the function returns and the web server can serve
// the whole file at once.
void WriteFile(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// Records what would have been started, reading it through the descriptor it was given.
class CRecordingLauncher : public Alg::ISetupLauncher {
public:
    int Launches = 0;
    std::string Bytes, Path;
    std::vector<std::string> Args;
    int Result = 0;
    int Launch(int fd, const std::string& path, const std::vector<std::string>& args, std::string*) override {
        ++Launches;
        Path = path;
        Args = args;
        char buf[4096];
        off_t pos = 0;
        ssize_t n;
        // pread takes its own offset, so the reading starts at byte 0 wherever the updater left
        // the descriptor, and does not move it. The loop ends on 0 at the end of the file and on
        // -1 for an error, which would show as Bytes being too short. Bytes is appended to, so a
        // second launch needs a fresh recorder.
        while ((n = ::pread(fd, buf, sizeof buf, pos)) > 0) {
            Bytes.append(buf, static_cast<std::size_t>(n));
            pos += n;
        }
        return Result;
    }
};

// Asks the updater to stop as soon as the first bytes of a download arrive.
class CStopMidDownload : public Net::IDownloader {
public:
    std::function<void()> Stop;
    int Download(const std::string& url, int fd, const Net::CDownloadOptions& options, std::string* error) override {
        // Works on a copy of the options with Progress wrapped; the rest goes to the real curl
        // downloader unchanged. The wrapper refers to the arguments of this call, which is enough
        // because Download returns only when the transfer is over.
        Net::CDownloadOptions o = options;
        o.Progress = [&](std::uint64_t now, std::uint64_t total) {
            // The version description is fetched through the same object, and its address has no
            // "setup" in it, so that transfer passes and the stop falls into the second one. Stop
            // must be set by then.
            if (now > 0 && url.find("setup") != std::string::npos) Stop();
            // The updater's own callback runs after the stop was signalled, and its answer decides
            // whether the transfer goes on. The abort thus comes from the updater, not from this
            // class.
            return options.Progress(now, total);
        };
        return m_Curl.Download(url, fd, o, error);
    }

private:
    Net::CCurlDownloader m_Curl;
};

class CTestUpdater : public CServerUpdater {
public:
    using CServerUpdater::CServerUpdater;
    // Sets the stop event without waiting for a thread, which lets a test signal from inside a
    // download or from another thread.
    void SignalStop() { StopEvent().Set(); }
};

// Holds a published release, the folders and the fakes for one updater. Site is declared before
// Server, whose constructor takes its path; destruction runs the other way, so the server goes
// before the folder it serves. An updater keeps pointers into the fixture through Env, so it has
// to be a local of the test and end first.
class UpdaterTest : public ::testing::Test {
public:
    void SetUp() override {
        m_Keys = Sign::MakeKeyPair();
        // 3 MiB and 7 bytes: more than the 1 MiB bound one row sets, and long enough to come in
        // many pieces. Build 1200 is newer than the local 1100.
        Setup = std::string(3 * 1024 * 1024, 'x') + "#!setup";
        Publish(Setup, Md5Hex(Setup, true), Signed(Setup, 1200), 1200);
    }

    // The signature a release gives a server setup of this build and file name.
    std::string Signed(const std::string& bytes, int build, const std::string& name = "setup.bin",
                       const std::string* secretKey = nullptr) const {
        // The signature covers the kind, build and file name besides the bytes, so changing any
        // one of them must make it fail. Without secretKey the fixture's own key signs.
        return Sign::SignSetup(Sign::TSetupKind::Server, build, name, bytes, secretKey ? *secretKey : m_Keys.SecretKey);
    }

    // The build written into the description and the one inside the signature are given
    // separately, which is how a row can make them disagree.
    void Publish(const std::string& bytes, const std::string& hash, const std::string& signature, int build,
                 const std::string& name = "setup.bin") {
        WriteFile(Site / ("dist/" + name), bytes);
        WriteFile(Site / "updates/torvel.version", "[Version]\nDistribVersion=" + std::to_string(build) +
                                                       "\nDistribURL=" + Server.Url() + "/dist/" + name +
                                                       "\nDistribHash=" + hash + "\nDistribSignature=" + signature +
                                                       "\n");
    }

    // Reads Downloader, MaxSetupBytes and the keys at the moment of the call, so a test must set
    // them before. With nullopt the fixture's public key is used; a given string takes its place.
    CServerUpdater::CEnvironment Env(std::optional<std::string> key = std::nullopt) {
        CServerUpdater::CEnvironment env;
        env.Downloader = Downloader;
        env.Launcher = &Launcher;
        env.LocalBuild = [] { return 1100; };
        env.CanUpdate = [] { return true; };
        env.TempRoot = Temp.Path().string();
        env.PublicKey = key ? *key : m_Keys.PublicKey;
        env.LogSink = [this](const std::string& line) { Log.push_back(line); };
        // 0 keeps the updater's own bound.
        if (MaxSetupBytes) env.MaxSetupBytes = MaxSetupBytes;
        return env;
    }

    // Off, so that Start only takes the settings and the check runs on the test's thread.
    Alg::CServerUpdaterParams Params(bool on = false) {
        Alg::CServerUpdaterParams p;
        p.AutoUpdateServer = on;
        p.UpdateServer = UpdateServer.empty() ? Server.Url() : UpdateServer;
        return p;
    }

    // One check on the test's thread; true when the updater would end.
    bool CheckOnce(CTestUpdater& updater) {
        updater.Start(Params());
        return updater.CheckForUpdate();
    }

    bool TempIsEmpty() const { return std::filesystem::is_empty(Temp.Path()); }

    ::Test::CTempFolder Site{"pw-site"};
    ::Test::CTempFolder Temp{"pw-temp"};
    ::Test::CLoopbackHttp Server{Site.Path().string()};
    std::string UpdateServer;
    std::uint64_t MaxSetupBytes = 0;
    std::string Setup;
    CRecordingLauncher Launcher;
    Net::IDownloader* Downloader = nullptr;
    std::vector<std::string> Log;
    Sign::CKeyPair m_Keys;
};

}  // namespace

TEST_F(UpdaterTest, NewerSignedBuildIsDownloadedCheckedAndHandedToTheLauncher) {
    CTestUpdater updater(Env(), false);
    updater.Start(Params(true));
    // The thread checks at once and ends by itself after starting the setup (bounded by minutes,
    // only to catch a hang).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The thread is polled, not stopped, because the test is about it ending by itself after the
    // launch.
    while (updater.IsRunning() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Fatal on purpose: the lines below read Launcher and Log, which a thread still running could
    // be writing.
    ASSERT_FALSE(updater.IsRunning()) << "the update thread did not end";
    EXPECT_EQ(updater.ExitCode(), 0);
    ASSERT_EQ(Launcher.Launches, 1);
    EXPECT_EQ(Launcher.Bytes, Setup);
    EXPECT_EQ(std::filesystem::path(Launcher.Path).filename(), "setup.bin");
    EXPECT_EQ(Launcher.Args, (std::vector<std::string>{"/verysilent", "/auto", "/SP-", "/SUPPRESSMSGBOXES"}));
    EXPECT_THAT(Log, ::testing::Contains(HasSubstr("[AutoUpdate]: Установка программы ")));
    EXPECT_THAT(Log, ::testing::Contains("[AutoUpdate]: Программа установки " + Launcher.Path + " завершилась с кодом 0"));
    // SetUp published the digest in small letters; the updater keeps it in capitals and must still
    // find it equal.
    EXPECT_EQ(updater.DistribHash(), Md5Hex(Setup, false));
    // The private folder goes with the check.
    EXPECT_TRUE(TempIsEmpty());
}

// Each row changes one thing in a good release, or in the updater's settings, and names a part of
// the log line it must lead to. Where the signature is at fault the digest is right, so the digest
// check cannot be what refuses.
TEST_F(UpdaterTest, EveryRefusalEndsWithoutALaunchAndWithItsLogLine) {
    struct Row {
        const char* name;
        std::function<void(UpdaterTest&)> arrange;
        std::optional<std::string> key;
        std::string line;
    };
    // The numbers in the error lines are hexadecimal: 194 is 404, the web server's answer for the
    // setup that was removed. The equal build is published without a signature and still expects
    // the line that no update is needed, so the builds are compared before any signature is looked
    // at.
    const std::vector<Row> rows{
        {"wrong digest",
         [](UpdaterTest& t) { t.Publish(t.Setup, std::string(32, 'A'), t.Signed(t.Setup, 1200), 1200); },
         std::nullopt, "не совпадает с заданной"},
        {"bad signature",
         [](UpdaterTest& t) {
             // A sound signature over the right data, made with a key the updater does not hold.
             const auto other = Sign::MakeKeyPair();
             t.Publish(t.Setup, Md5Hex(t.Setup, false), t.Signed(t.Setup, 1200, "setup.bin", &other.SecretKey), 1200);
         },
         std::nullopt, "Подпись загруженного файла"},
        // An older signed setup offered as a newer build: the description is not signed, the
        // build in the signature is.
        {"older setup relabelled as newer",
         [](UpdaterTest& t) { t.Publish(t.Setup, Md5Hex(t.Setup, false), t.Signed(t.Setup, 1000), 1200); },
         std::nullopt, "Подпись загруженного файла"},
        {"signed under another file name",
         [](UpdaterTest& t) { t.Publish(t.Setup, Md5Hex(t.Setup, false), t.Signed(t.Setup, 1200, "other.bin"), 1200); },
         std::nullopt, "Подпись загруженного файла"},
        {"client setup",
         [](UpdaterTest& t) {
             t.Publish(t.Setup, Md5Hex(t.Setup, false),
                       Sign::SignSetup(Sign::TSetupKind::Client, 1200, "setup.bin", t.Setup, t.m_Keys.SecretKey), 1200);
         },
         std::nullopt, "Подпись загруженного файла"},
        {"signature of the bytes alone",
         [](UpdaterTest& t) {
             // SignDetached signs the bytes without kind, build or name, so accepting it would
             // drop the protection against relabelling.
             t.Publish(t.Setup, Md5Hex(t.Setup, false), Sign::SignDetached(t.Setup, t.m_Keys.SecretKey), 1200);
         },
         std::nullopt, "Подпись загруженного файла"},
        {"no signature", [](UpdaterTest& t) { t.Publish(t.Setup, Md5Hex(t.Setup, false), "", 1200); }, std::nullopt,
         "Подпись загруженного файла"},
        {"missing key", [](UpdaterTest&) {}, std::string(), "Не задан открытый ключ подписи обновлений"},
        {"older signed build",
         [](UpdaterTest& t) { t.Publish(t.Setup, Md5Hex(t.Setup, false), t.Signed(t.Setup, 1000), 1000); },
         std::nullopt, "[AutoUpdate]: Обновления сервера не требуются (на сервере 1000, локально 1100)"},
        {"equal build", [](UpdaterTest& t) { t.Publish(t.Setup, Md5Hex(t.Setup, false), "", 1100); }, std::nullopt,
         "(на сервере 1100, локально 1100)"},
        {"unreachable server", [](UpdaterTest& t) { t.UpdateServer = "http://127.0.0.1:1"; }, std::nullopt,
         "[AutoUpdate][E]: Ошибка 7 при получении файла обновления http://127.0.0.1:1/updates/torvel.version"},
        {"missing setup", [](UpdaterTest& t) { std::filesystem::remove(t.Site / "dist/setup.bin"); }, std::nullopt,
         "[AutoUpdate][E]: Ошибка 194 при получении файла обновления"},
        // A server (or whoever answers a plain-http request) may send without end.
        {"version file over its bound",
         [](UpdaterTest& t) {
             // Adds one line of 102400 semicolons behind a good description, so only the size can
             // be the reason for the refusal.
             std::ofstream(t.Site / "updates/torvel.version", std::ios::app) << std::string(100 << 10, ';') << "\n";
         },
         std::nullopt, "[AutoUpdate][E]: Ошибка 3F при получении файла обновления " + Server.Url() + "/updates/"},
        {"setup over its bound", [](UpdaterTest& t) { t.MaxSetupBytes = 1u << 20; }, std::nullopt,
         "[AutoUpdate][E]: Ошибка 3F при получении файла обновления " + Server.Url() + "/dist/setup.bin"},
    };
    for (const Row& row : rows) {
        // Makes new keys and publishes the good release again, undoing what the row before changed
        // or removed. The four resets after it cover what SetUp does not touch.
        SetUp();
        UpdateServer.clear();
        MaxSetupBytes = 0;
        Launcher = {};
        Log.clear();
        // Must come before Env and CheckOnce, which read the bound and the server address that a
        // row may change.
        row.arrange(*this);
        CTestUpdater updater(Env(row.key), false);
        EXPECT_FALSE(CheckOnce(updater)) << row.name;
        EXPECT_EQ(Launcher.Launches, 0) << row.name;
        EXPECT_THAT(Log, ::testing::Contains(HasSubstr(row.line))) << row.name;
        // The updater still exists here, so its temporary files must go at the end of the check
        // and not only with the object.
        EXPECT_TRUE(TempIsEmpty()) << row.name;
    }
}

TEST_F(UpdaterTest, StopDuringTheDownloadAbortsItAndEndsTheSchedule) {
    CStopMidDownload stopper;
    // Set before Env(), which copies the pointer. Stop can be filled in only after the updater
    // exists, since it refers to it.
    Downloader = &stopper;
    CTestUpdater fresh(Env(), false);
    stopper.Stop = [&] { fresh.SignalStop(); };
    fresh.Start(Params());
    EXPECT_FALSE(fresh.CheckForUpdate());
    EXPECT_EQ(Launcher.Launches, 0);
    EXPECT_THAT(Log, ::testing::Contains(HasSubstr("[AutoUpdate][E]: Ошибка 80004004 при получении файла обновления")));
    // The stop event stays set after the aborted download, so the next wait ends the schedule
    // instead of planning another check.
    EXPECT_FALSE(fresh.WaitForExecute());
}

TEST_F(UpdaterTest, NoUpdateWhereTheDatabaseIsElsewhere) {
    auto env = Env();
    env.CanUpdate = [] { return false; };
    CTestUpdater updater(env, false);
    // True tells the updater to end: where updating is not possible there is no later check to
    // wait for, and nothing is logged.
    EXPECT_TRUE(CheckOnce(updater));
    EXPECT_TRUE(Log.empty());
}

// The wait runs to the next time the clock shows the check time. Exactly on it the wait is 0; one
// millisecond later it is a whole day less that millisecond, 86399999. The last row's check time
// carries a date, 2.0, which must not count: from 01:00 to 23:00 is 22 hours, 79200000 ms.
TEST(ServerUpdaterSchedule, WaitUntilTheNextCheckTime) {
    using Helper::EncodeTime;
    struct Row {
        System::TDateTime now, at;
        int ms;
    };
    for (const Row& r : std::vector<Row>{
             {45000 + EncodeTime(22, 59, 59, 500).Val, EncodeTime(23, 0, 0, 0), 500},
             {45000 + EncodeTime(23, 0, 0, 0).Val, EncodeTime(23, 0, 0, 0), 0},
             {45000 + EncodeTime(23, 0, 0, 1).Val, EncodeTime(23, 0, 0, 0), 86400000 - 1},
             {45000 + EncodeTime(1, 0, 0, 0).Val, 2.0 + EncodeTime(23, 0, 0, 0).Val, 22 * 3600000},
         }) {
        EXPECT_EQ(CServerUpdater::WaitMs(r.now, r.at), r.ms);
    }
}

TEST(ServerUpdaterSchedule, FirstCheckAtOnceThenAStopWakesTheWait) {
    CServerUpdater::CEnvironment env;
    env.PublicKey = "";
    // The clock stands still at 10:00, so without a stop the second wait would last 13 hours; that
    // it returns at all shows the event wakes it.
    env.Clock = [] { return Helper::EncodeTime(10, 0, 0, 0); };  // 13 hours before the check
    CTestUpdater updater(env, false);
    updater.Start(Alg::CServerUpdaterParams{});
    EXPECT_TRUE(updater.WaitForExecute());
    // The signal may come before or during the wait, and both orders must give false. After the
    // join a third call shows that the stop is not used up by the first wait it ends.
    std::thread stopper([&] { updater.SignalStop(); });
    EXPECT_FALSE(updater.WaitForExecute());
    stopper.join();
    EXPECT_FALSE(updater.WaitForExecute());
}

TEST(ServerUpdaterSchedule, RunningThreadEndsOnStop) {
    CServerUpdater::CEnvironment env;
    env.PublicKey = "";
    env.CanUpdate = [] { return true; };
    env.Clock = [] { return Helper::EncodeTime(10, 0, 0, 0); };
    // Declared before the updater, whose thread writes to it through a reference, so it is
    // destroyed after it.
    std::vector<std::string> log;
    env.LogSink = [&](const std::string& l) { log.push_back(l); };
    CTestUpdater updater(env, false);
    Alg::CServerUpdaterParams p;
    p.AutoUpdateServer = true;
    updater.Start(p);
    updater.StopThread();
    // The stop may reach the thread before, during or after its first check, so only its end is
    // tested, not what it logged.
    EXPECT_FALSE(updater.IsRunning());
}

TEST(ServerUpdaterText, ProxyTextAndFileNames) {
    struct Row {
        std::string text, host;
        int port;
    };
    // The entry for http wins wherever it stands in the list, and the one for https is passed
    // over. A text without a scheme is host:port, digits alone are a port without a host, and a
    // missing port gives 0.
    for (const Row& r : std::vector<Row>{{"http=proxy.local:3128;https=secure:443", "proxy.local", 3128},
                                         {"https=secure:443;http=plain:8080", "plain", 8080},
                                         {"myproxy:81", "myproxy", 81},
                                         {"8080", "", 8080},
                                         {"http=", "", 0},
                                         {"", "", 0},
                                         {"host:", "host", 0}}) {
        // Neither value is ever expected, so a row that wants an empty host or port 0 fails if the
        // parser leaves an output unwritten.
        std::string host = "x";
        int port = -5;
        CServerUpdater::ParseProxyText(r.text, &host, &port);
        EXPECT_EQ(host, r.host) << r.text;
        EXPECT_EQ(port, r.port) << r.text;
    }
    EXPECT_EQ(CServerUpdater::ExtractFileNameFromURL("http://h/dist/setup.exe"), "setup.exe");
    EXPECT_EQ(CServerUpdater::ExtractFileNameFromURL("http://h/a\\b.exe"), "b.exe");
    // A slash at the very start gives no name, the same as no slash at all.
    EXPECT_EQ(CServerUpdater::ExtractFileNameFromURL("/setup.exe"), "");
    EXPECT_EQ(CServerUpdater::ExtractFileNameFromURL("setup.exe"), "");
}

TEST(ServerUpdaterText, VersionDescriptionUsability) {
    CServerUpdater::CEnvironment env;
    env.PublicKey = "";
    CServerUpdater u(env, false);
    // A description is usable with a positive whole build number, an address and a digest; each
    // text below spoils one of these. A missing signature is no reason to refuse here, as it is
    // judged once the setup has been downloaded.
    EXPECT_TRUE(u.ParseVersionInfo("[Version]\nDistribVersion=5\nDistribURL=http://h/s\nDistribHash=abc\n"));
    EXPECT_EQ(u.DistribHash(), "ABC");
    EXPECT_FALSE(u.ParseVersionInfo("[Version]\nDistribVersion=0\nDistribURL=http://h/s\nDistribHash=abc\n"));
    EXPECT_FALSE(u.ParseVersionInfo("[Version]\nDistribVersion=x5\nDistribURL=http://h/s\nDistribHash=abc\n"));
    EXPECT_FALSE(u.ParseVersionInfo("[Version]\nDistribVersion=5\nDistribHash=abc\n"));
    EXPECT_FALSE(u.ParseVersionInfo("[Version]\nDistribVersion=5\nDistribURL=http://h/s\n"));
}

TEST(SetupLauncher, StartsTheOpenFileAndReportsItsExitCode) {
    ::Test::CTempFolder dir("pw-launch");
    const std::string path = dir / "setup.sh";
    // The script tells its cases apart by exit code: 7 when it gets the expected first argument, 1
    // when it does not, while the file put in its place later gives 0. Only 7 proves both the
    // right file and the right argument.
    WriteFile(path, "#!/bin/sh\n[ \"$1\" = /verysilent ] && exit 7\nexit 1\n");
    // A file made by a stream has no execute permission, and the launcher could not start it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    // The descriptor closes on exec, yet the interpreter of a #! script has to open the script
    // after that, so the launcher must keep the file within the child's reach.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The name is taken away after the check: the descriptor still starts the checked file.
    std::filesystem::rename(path, dir / "moved.sh");
    // After the rename this makes a new file; written without it, the same text would overwrite
    // the very file the descriptor has open.
    WriteFile(path, "#!/bin/sh\nexit 0\n");
    Alg::CSpawnLauncher launcher;
    std::string error;
    EXPECT_EQ(launcher.Launch(fd, path, {"/verysilent"}, &error), 7) << error;
    ::close(fd);
}
