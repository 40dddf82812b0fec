#pragma once
// Fixture of the maintenance tests: the station fixture with the parameter cache off and the
// raw-file backup copying nothing into the database, the journal rows written since the test
// began, device files and zip archives built in the test.
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/StationFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace MaintTest {

class CMaintTest : public ::Test::CStationFixture {
protected:
    void SetUp() override;
    // Descript of the journal rows of the type written since SetUp, in order.
    std::vector<std::string> Journal(int type) const;

private:
    long long m_JournalMark = 0;
};

// A TVK06 file of `count` records every 60 s from the stamp (UTC fields), tracker `device`.
Fixture::Bytes TvkFile(int device, const Fixture::Stamp& start, int count = 5);
// A zip archive of (entry name, bytes) in order.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, Fixture::Bytes>>& entries);
// Regular files below the folder, recursively.
std::vector<std::string> FilesBelow(const std::string& folder);

}  // namespace MaintTest
