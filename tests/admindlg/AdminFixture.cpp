/*
 * Gives each administration test its own temporary folder with the ini file and trace log, and
 * restores the DBVersion generator afterwards. SetUp points the settings and the log there, so
 * SetIni and TraceLog work only between SetUp and TearDown.
 */
#include "tests/admindlg/AdminFixture.h"

#include "foundation/Customs/Customs.h"
#include "foundation/Log/LogTestHooks.h"
#include "tests/support/SqlHelpers.h"

#include <fstream>
#include <sstream>

namespace AdminTest {

void CAdminFixture::SetUp() {
    ::Test::CStationFixture::SetUp();
    m_Folder = std::make_unique<::Test::CTempFolder>("torvel-admin");
    Customs::CCustoms::Instance().SetFileName(m_Folder->File("Torvel.ini"));
    Log::CLogTestHooks hooks;
    hooks.logFileName = m_Folder->File("trace.log");
    Log::SetTestHooks(hooks);
    m_SavedVersion = DBVersion();
}

void CAdminFixture::TearDown() {
    SetDBVersion(m_SavedVersion);
    // The log lets go of its file path before the folder is removed.
    Log::ResetTestHooks();
    m_Folder.reset();
}

void CAdminFixture::SetIni(const std::string& section, const std::string& key, const std::string& value) {
    Customs::CCustoms::Instance().WriteString(section, key, value);
}

std::string CAdminFixture::TraceLog() const {
    std::ifstream in(m_Folder->File("trace.log"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int CAdminFixture::DBVersion() {
    // A step of 0 reads the generator without moving it.
    return std::stoi(::Test::Scalar("select gen_id(DBVersion, 0) from rdb$database"));
}

void CAdminFixture::SetDBVersion(int version) {
    ::Test::Exec("alter sequence DBVersion restart with " + std::to_string(version));
}

}  // namespace AdminTest
