#pragma once
// The administration windows' fixture: the station fixture with a private Torvel.ini and trace
// log, so tests set ini switches and read what was logged.
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"

#include <memory>
#include <string>

namespace AdminTest {

class CAdminFixture : public ::Test::CStationFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void SetIni(const std::string& section, const std::string& key, const std::string& value);
    std::string TraceLog() const;
    // The DBVersion generator's value; SetDBVersion moves it (TearDown puts it back).
    static int DBVersion();
    static void SetDBVersion(int version);

    std::unique_ptr<::Test::CTempFolder> m_Folder;
    int m_SavedVersion = 0;
};

}  // namespace AdminTest
