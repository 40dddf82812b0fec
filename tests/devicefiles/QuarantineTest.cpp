// The local quarantine of suspicious packets: every packet kept whole in a file of its own.
#include "Fixtures.h"
#include "calccore/devicefiles/QuarantineFolder.h"
#include "platform/system/Exception.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::vector<Fixture::Bytes> FilesIn(const std::string& folder) {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    std::vector<Fixture::Bytes> out;
    for (const auto& n : names) {
        EXPECT_NE(n.filename().string().find("BadDatePacket.bad"), std::string::npos) << n;
        out.push_back(Fixture::ReadFile(n.string()));
    }
    return out;
}

}  // namespace

TEST(Quarantine, KeepsEveryPacketWholeInAFolderItMakes) {
    const ::Test::CTempFolder area("quarantine");
    const std::string root = area.Path().string();
    const std::string folder = root + "/nested/BadPackets";
    DeviceFiles::CQuarantineFolder q(folder);
    const Fixture::Bytes a = {1, 2, 3}, b = {0, 0xFF, 0, 7};
    q.Keep("BadDatePacket.bad", a);
    q.Keep("../../BadDatePacket.bad", b);  // a name never leaves the folder
    auto kept = FilesIn(folder);
    std::sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.size() < y.size(); });
    EXPECT_EQ(kept, (std::vector<Fixture::Bytes>{a, b}));
    EXPECT_FALSE(fs::exists(root + "/BadDatePacket.bad"));
}

// A file read again (each retry of a failing file) brings its packets again: kept once.
TEST(Quarantine, ThePacketKeptAgainIsKeptOnce) {
    const ::Test::CTempFolder area("quarantine");
    const std::string root = area.Path().string();
    DeviceFiles::CQuarantineFolder q(root);
    const Fixture::Bytes a = {1, 2, 3}, longer = {1, 2, 3, 4}, zeros(70000, 0);
    for (int retry = 0; retry < 5; ++retry) {
        q.Keep("BadDatePacket.bad", a);
        q.Keep("BadDatePacket.bad", zeros);
    }
    q.Keep("BadDatePacket.bad", longer);  // the same start is not the same packet
    auto kept = FilesIn(root);
    std::sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.size() < y.size(); });
    EXPECT_EQ(kept, (std::vector<Fixture::Bytes>{a, longer, zeros}));
}

TEST(Quarantine, FolderThatCannotBeMadeRaises) {
    const ::Test::CTempFolder area("quarantine");
    const std::string root = area.Path().string();
    Fixture::WriteFile(root + "/file", {1});
    DeviceFiles::CQuarantineFolder q(root + "/file/sub");
    const Fixture::Bytes packet = {1};
    EXPECT_THROW(q.Keep("BadDatePacket.bad", packet), System::Exception);
}

// Processes sharing the folder count from 0 each: no packet may overwrite another's.
TEST(Quarantine, ProcessesSharingTheFolderOverwriteNothing) {
    const ::Test::CTempFolder area("quarantine");
    const std::string root = area.Path().string();
    constexpr int kChildren = 3, kPackets = 40;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            DeviceFiles::CQuarantineFolder q(root);
            int failures = 0;
            for (int i = 0; i < kPackets; ++i) {
                const Fixture::Bytes packet = {static_cast<uint8_t>(c), static_cast<uint8_t>(i)};
                try {
                    q.Keep("BadDatePacket.bad", packet);
                } catch (...) {
                    ++failures;
                }
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto kept = FilesIn(root);
    EXPECT_EQ(kept.size(), static_cast<size_t>(kChildren * kPackets));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(std::unique(kept.begin(), kept.end()), kept.end()) << "every packet kept once";
}

// A hostile packet may be of any size: the copy keeps its first kKeepLimit bytes, and its runs
// of zeros take no disk. Apparent size and blocks on disk are bounded apart: holes keep the
// blocks small even when the cut is missing, and a cut copy is small on disk only with holes.
TEST(Quarantine, KeepsABoundedCopyWithItsZerosAsHoles) {
    const ::Test::CTempFolder area("quarantine");
    const std::string root = area.Path().string();
    DeviceFiles::CQuarantineFolder q(root);
    const size_t limit = DeviceFiles::CQuarantineFolder::kKeepLimit;
    Fixture::Bytes packet(limit + (4 << 20), 0);
    for (size_t i = 0; i < 4096; ++i) packet[i] = static_cast<uint8_t>(i * 7 + 1);  // a header
    packet[limit / 2] = 0x5A;                                                       // a record amid zeros
    packet[limit + 100] = 0xA5;                                                     // past the bound
    q.Keep("BadDatePacket.bad", packet);
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(root)) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), limit) << "the copy is not cut at its bound";
    EXPECT_LE(static_cast<long long>(st.st_blocks) * 512, 1ll << 20) << "the zeros were written out";
    const Fixture::Bytes copy = Fixture::ReadFile(kept[0].string());
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), packet.begin())) << "the copy is not the packet's start";
}
