// The local quarantine of suspicious packets: every packet kept whole in a file of its own.
#include "Fixtures.h"
#include "calccore/devicefiles/QuarantineFolder.h"
#include "foundation/System/Exception.h"

#include <gtest/gtest.h>

#include <stdlib.h>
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
    char pattern[] = "/tmp/quarantine-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const std::string folder = root + "/nested/BadPackets";
    DeviceFiles::CQuarantineFolder q(folder);
    const Fixture::Bytes a = {1, 2, 3}, b = {0, 0xFF, 0, 7};
    q.Keep("BadDatePacket.bad", a);
    q.Keep("../../BadDatePacket.bad", b);  // a name never leaves the folder
    auto kept = FilesIn(folder);
    std::sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.size() < y.size(); });
    EXPECT_EQ(kept, (std::vector<Fixture::Bytes>{a, b}));
    EXPECT_FALSE(fs::exists(root + "/BadDatePacket.bad"));
    fs::remove_all(root);
}

TEST(Quarantine, FolderThatCannotBeMadeRaises) {
    char pattern[] = "/tmp/quarantine-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    Fixture::WriteFile(root + "/file", {1});
    DeviceFiles::CQuarantineFolder q(root + "/file/sub");
    const Fixture::Bytes packet = {1};
    EXPECT_THROW(q.Keep("BadDatePacket.bad", packet), System::Exception);
    fs::remove_all(root);
}
