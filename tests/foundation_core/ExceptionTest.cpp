#include "foundation/Except/Exception.h"
#include "foundation/Log/LogTestHooks.h"
#include "tests/support/TempFolder.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

TEST(Exception, RaiseCarriesDescriptionCarriageReturnAndExtra) {
    try {
        Except::RaiseError("Ошибка", "CTest::Run", 336);
        FAIL() << "no throw";
    } catch (const System::Exception& e) {
        EXPECT_EQ(e.Message(), "Ошибка\rCTest::Run");
    }
}

TEST(Exception, MakingTheRecordLogsIt) {
    ::Test::CTempFolder dir{"torvel-fc"};
    Log::CLogTestHooks hooks;
    hooks.logFileName = dir.File("x.log");
    Log::SetTestHooks(hooks);
    const Except::CException record("Попытка выполнить Commit при уже отменённой операции", "", -1);
    Log::ResetTestHooks();
    const std::string log = TestFiles::ReadAll(dir.File("x.log"));
    EXPECT_NE(
        log.find(": Exception: Code: -1, Descript: Попытка выполнить Commit при уже отменённой операции, Ext: \r\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(TestFiles::CountOf(log, "\r\n"), 1u);
}
