/*
 * Prepares the journal and the input files for the maintenance tests. SetUp notes the last journal
 * row and Journal reads only later ones, so rows left by earlier tests do not count. TvkFile makes
 * the bytes of a device file, WriteZip packs such bytes, and FilesBelow tells what lies in a
 * folder.
 */
#include "MaintFixture.h"

#include "ImportFixture.h"
#include "foundation/Config/ConfigMgr.h"
#include "tests/support/SqlHelpers.h"

#include <zip.h>

#include <filesystem>
#include <stdexcept>

namespace MaintTest {

void CMaintTest::SetUp() {
    ::Test::CStationFixture::SetUp();
    Config::CConfigMgr::Instance().SetCacheEnabled(false);
    Config::CBackupParams params;
    params.CopyToDB = false;
    params.RemoveAfter = false;
    Config::CConfigMgr::Instance().SetBackupParams(params);
    // The leading zero lets the empty result of an empty journal parse as 0; a result of 57
    // becomes 057 and still reads as 57.
    m_JournalMark = std::stoll("0" + ::Test::Scalar("select max(IDs) from ActionJournal"));
}

std::vector<std::string> CMaintTest::Journal(int type) const {
    return ::Test::Column("select Descript from ActionJournal where ActionType = " + std::to_string(type) +
                          " and IDs > " + std::to_string(m_JournalMark) + " order by IDs");
}

Fixture::Bytes TvkFile(int device, const Fixture::Stamp& start, int count) {
    return Fixture::Tvk06File(device, ImportTest::TvkRecords(start, count, 60));
}

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, Fixture::Bytes>>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) throw std::runtime_error("zip " + path);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0) != ZIP_OK)
            throw std::runtime_error("zip entry " + name);
        // An empty entry is still created, with no data written.
        if (!bytes.empty() && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK)
            throw std::runtime_error("zip write " + name);
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code a missing folder gives the end iterator, hence an empty list. The order
    // of the paths is unspecified.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) files.push_back(it->path().string());
    return files;
}

}  // namespace MaintTest
