/*
 * Checks how the text of an error is put together, logged and turned into readable output. A
 * raised error joins its description and detail with a carriage return, and two text functions
 * later replace that separator: one for the log, which keeps real line breaks, and one for program
 * output, which folds them into spaces.
 */
#include "foundation/Except/Exception.h"
#include "foundation/Log/LogTestHooks.h"
#include "tests/support/TempFolder.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

TEST(Exception, RaiseCarriesDescriptionCarriageReturnAndExtra) {
    try {
        Except::RaiseError("Ошибка", "CTest::Run", 336);
        // Reached only if the call returns; without it a missing throw would pass unnoticed.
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
    // The constructor itself writes the line, so the hooks must be set before it and may be reset
    // right after.
    const Except::CException record("Попытка выполнить Commit при уже отменённой операции", "", -1);
    Log::ResetTestHooks();
    const std::string log = TestFiles::ReadAll(dir.File("x.log"));
    EXPECT_NE(
        log.find(": Exception: Code: -1, Descript: Попытка выполнить Commit при уже отменённой операции, Ext: \r\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(TestFiles::CountOf(log, "\r\n"), 1u);
}

// A one-line record of an error keeps its parts apart: the record's description and detail, the
// refused login's advice and the engine's words; the engine's own line breaks stay.
TEST(Exception, LogTextKeepsTheRecordsPartsApart) {
    // The separator is a carriage return without a line feed. It becomes ": " after plain text, a
    // single space after a full stop, nothing where a space already stands before it, and is
    // dropped at the end. CR LF is a line break and stays.
    const struct {
        const char* message;
        const char* line;
    } cases[] = {
        {"Ошибка при загрузке файла /spool/TVK06_100103.tvk\rNo such file or directory",
         "Ошибка при загрузке файла /spool/TVK06_100103.tvk: No such file or directory"},
        {"Ошибка при получении таблицы последних изменений\rUnable to complete network request to host \"localhost\".",
         "Ошибка при получении таблицы последних изменений: Unable to complete network request to host \"localhost\"."},
        {"…берёт пароль из Torvel.ini при следующем запуске.\rYour user name and password are not defined.",
         "…берёт пароль из Torvel.ini при следующем запуске. Your user name and password are not defined."},
        {"Нет связи с сервером базы данных: \rconnection lost", "Нет связи с сервером базы данных: connection lost"},
        {"Ошибка\r", "Ошибка"},
        {"Ошибка\r\n-line 2", "Ошибка\r\n-line 2"},
        {"Без деталей", "Без деталей"},
    };
    for (const auto& c : cases) EXPECT_EQ(Except::LogText(c.message), c.line) << c.message;
}

// A program's output line: the parts apart as in the log, the engine's lines on the one line.
TEST(Exception, OneLineTextPutsTheEnginesLinesOnTheLine) {
    const struct {
        const char* message;
        const char* line;
    } cases[] = {
        {"Не удалось подключиться к базе данных localhost:/srv/torvel.fdb: сервер базы данных не отвечает.\x1e"
         "Unable to complete network request to host \"localhost\".\n-Failed to establish a connection.",
         "Не удалось подключиться к базе данных localhost:/srv/torvel.fdb: сервер базы данных не отвечает. Unable to "
         "complete network request to host \"localhost\". -Failed to establish a connection."},
        {"Ошибка\r\n-line 2\n-line 3", "Ошибка -line 2 -line 3"},
        {"Без деталей", "Без деталей"},
    };
    for (const auto& c : cases) EXPECT_EQ(Except::OneLineText(c.message), c.line) << c.message;
}
