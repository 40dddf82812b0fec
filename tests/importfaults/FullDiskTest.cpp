// A full disk under the database: a clear error, the worker keeps running, no file is
// quarantined for it, the log tells the full disk once and then briefly, and the files are
// imported once space returns. Needs a small tmpfs of its own (root); skipped with a message
// where it cannot be mounted.
#include "QueueRig.h"
#include "calccore/import/InputDataAlg.h"
#include "foundation/Config/BackupParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace ImportTest;
using namespace ImportFaults;
namespace fs = std::filesystem;

namespace {

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; the full-disk test is skipped";
        m_Mount = ::Test::MakeTempFolder("torvel-fulldisk");
        if (::mount("tmpfs", m_Mount.c_str(), "tmpfs", 0, "size=48m,mode=0700") != 0) {
            const std::string why = std::strerror(errno);
            fs::remove_all(m_Mount);
            m_Mount.clear();
            GTEST_SKIP() << "cannot mount a tmpfs (" << why << "); the full-disk test is skipped";
        }
        const char* old = std::getenv("TMPDIR");
        const std::string saved = old ? old : "";
        ::setenv("TMPDIR", m_Mount.c_str(), 1);
        m_Database = std::make_unique<::Test::CTestDatabase>();
        if (saved.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", saved.c_str(), 1);
        Customs::CCustoms::Instance().SetFileName(m_Database->Folder() + "/Torvel.ini");
        Config::CConfigMgr::Instance().SetCacheEnabled(false);
        Config::CBackupParams params;
        params.CopyToDB = false;
        Config::CConfigMgr::Instance().SetBackupParams(params);
    }
    void TearDown() override {
        m_Database.reset();
        if (!m_Mount.empty()) {
            ::umount2(m_Mount.c_str(), MNT_DETACH);
            std::error_code ec;
            fs::remove_all(m_Mount, ec);
        }
    }
    // Fills the tmpfs up to keep bytes.
    void Fill(std::size_t keep) {
        struct statvfs st {};
        ASSERT_EQ(::statvfs(m_Mount.c_str(), &st), 0);
        const std::size_t free = static_cast<std::size_t>(st.f_bavail) * st.f_frsize;
        ASSERT_GT(free, keep);
        const int fd = ::open((m_Mount + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(free - keep)), 0);
        ::close(fd);
    }

    std::string m_Mount;
    std::unique_ptr<::Test::CTestDatabase> m_Database;
    CTempFolder m_Folder;
};

TEST_F(FullDisk, TheWorkerKeepsRunningAndImportsOnceSpaceReturns) {
    std::vector<std::string> files;
    for (int day = 1; day <= 3; ++day)
        files.push_back(m_Folder.Write("d" + std::to_string(day) + ".tvk",
                                       Fixture::Tvk06File(611, TvkRecords({2024, 10, day, 6, 0, 0}, 6000, 2))));
    // The tracker's car is made while there is room: what is tried again on the full disk is
    // the write of the points.
    {
        Alg::CInputDataAlg alg(true);
        CRecorder rec;
        ASSERT_TRUE(alg.ReadFromFile(
            m_Folder.Write("d0.tvk", Fixture::Tvk06File(611, TvkRecords({2024, 9, 30, 6, 0, 0}, 6, 10))), &rec,
            nullptr, nullptr, false));
        ASSERT_NE(CarOfAddress("611"), 0);
    }
    Fill(64 << 10);
    const ::Test::CLogLines log;
    CQueueRig rig(m_Folder.Path(), 50);
    for (const std::string& f : files) rig.Loader->InsertFile(f, true, 0);
    ASSERT_TRUE(rig.Loader->StartThread());
    // Several attempts fail on the full disk, and none of them sets a file aside.
    WaitFor(*rig.Loader, [&rig] { return rig.Loader->StatInfo().Errors >= 3; });
    ASSERT_GE(rig.Loader->StatInfo().Errors, 3) << "the writes did not fail: the disk was not full";
    EXPECT_TRUE(rig.Loader->IsRunning());
    for (const std::string& f : files) {
        EXPECT_TRUE(Exists(f)) << f;
        EXPECT_FALSE(Exists(f + ".bad")) << f;
    }
    // The engine's error is told whole once, then each retry says in a few words that the disk
    // is still full; the statements the write carried are not the cause and are not written out.
    const std::size_t attempts = rig.Loader->StatInfo().Errors;
    EXPECT_EQ(log.Mismatches({{"Ошибка записи пакета устройства 611", 1},
                              {"Файлы оставлены в очереди до следующей попытки", 1},
                              {"Ошибка при выполнении пакетной вставки", 0}}),
              "")
        << log.Text().substr(0, 4000);
    EXPECT_GE(log.Count("снова в очереди: нет места на диске"), 1u) << log.Text().substr(0, 4000);
    // The first attempt's records hold the engine's words (the batch's, the read's, the
    // worker's and the queue's); a retry adds none, however many retries the machine's speed
    // makes. Records, not lines: the engine may repeat its words within one record.
    EXPECT_LE(log.Records("No space left on device"), 4u)
        << attempts << " attempts\n" << log.RecordsText("No space left on device");
    fs::remove(m_Mount + "/filler");
    ASSERT_TRUE(rig.Idle());
    for (const std::string& f : files) {
        EXPECT_FALSE(Exists(f)) << f << " imported and removed";
        EXPECT_FALSE(Exists(f + ".bad")) << f;
    }
    EXPECT_TRUE(rig.Reports->Sent().empty());
    EXPECT_EQ(ReadStored(CarOfAddress("611")).Points.size() >= 18000u, true);
}

}  // namespace
