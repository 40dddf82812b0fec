// PlugDeploy's catalogue operations of Report::CReportMgr: reading a module file and
// installing or removing its catalogue row.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/Text.h"
#include "foundation/Log/Log.h"
#include "foundation/Version/FileVersion.h"
#include "station/reporthost/ResourceFormat.h"
#include "station/reporthost/ErrCodeMsg.h"
#include "station/reporthost/ReportMgr.h"
#include "station/reporthost/ResourceDLL.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace Report {

namespace {

// The code tells what failed: 1 no loadable module, 2 no ExecuteReport, 3 the read, 4 the open. As
// it never returns, ReadReportModule goes past a check only when the check held.
[[noreturn]] void RaiseModuleError(int code, const char* descript, const std::string& ext) {
    Except::RaiseError(descript, ext, code);
}

std::string SystemText(int error) {
    return SystemHelper::CErrCodeMsg(error).Text();
}

// atol of a 32-bit platform: leading blanks, a sign, digits; 0 when there is no number.
int Atol32(const std::string& text) {
    // Parsing in 64 bits and keeping the low 32 makes large numbers wrap: "4294967297" gives 1.
    // Text after the digits is ignored, so "12abc" gives 12.
    return static_cast<int>(static_cast<std::int32_t>(std::strtoll(text.c_str(), nullptr, 10)));
}

}  // namespace

// Checks the file first and fills the report afterwards, so a refused module leaves *report as it
// was. *bytes receives the data in the last step, by a move, after the checksum and the resource
// reads that need it.
void CReportMgr::ReadReportModule(const std::string& file, CReport* report, std::vector<char>* bytes) {
    // No module there is a module that does not load (1); one that is there but will not open
    // for reading is the open's failure (4).
    std::error_code status;
    // For a file that is simply absent, exists reports no error, so ENOENT supplies the text; a
    // failure to look, such as a forbidden folder, keeps its own code.
    if (!std::filesystem::exists(file, status))
        RaiseModuleError(1, "Ошибка при загрузке файла", SystemText(status ? status.value() : ENOENT));
    std::ifstream in(file, std::ios::binary);
    if (!in) RaiseModuleError(4, "Ошибка при открытии файла", SystemText(errno));
    std::vector<char> data;
    try {
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // The buffer raises a failed read itself: the stream's state never shows it here.
        RaiseModuleError(3, "Ошибка при чтении файла", SystemText(errno));
    }
    if (in.bad()) RaiseModuleError(3, "Ошибка при чтении файла", SystemText(errno));

    CResourceDLL module(data);
    if (!module.IsElf()) RaiseModuleError(1, "Ошибка при загрузке файла", "Файл не является модулем ELF");
    if (!module.HasExport("ExecuteReport")) RaiseModuleError(2, "Неверный формат модуля", "Нет функции ExecuteReport");
    if (!module.ResourcesValid()) RaiseModuleError(1, "Ошибка при загрузке файла", "Повреждены ресурсы модуля");

    std::string text;
    // A missing name or hint is stored as an empty string, whereas a missing id, kind or invisible
    // flag leaves the value the caller's report already had.
    report->SetName(module.LoadText(resName, text) ? text : std::string());
    text.clear();
    report->SetHint(module.LoadText(resHint, text) ? text : std::string());
    text.clear();
    if (module.LoadText(resReportId, text)) report->SetId(Atol32(text));

    // The inner call with Z_NULL returns zlib's starting value. The sum covers the whole file, so
    // a rebuilt module gets a new version text even when its version number has not changed.
    const uLong crc =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    // Room for 48 characters and the terminator. The checksum takes up to 8 hex digits, without
    // padding, and snprintf cuts a version text that does not fit in the rest. Checksum 0x1a2b
    // with version "1.0.5" gives "1a2b1.0.5".
    char version[49];
    std::snprintf(version, sizeof version, "%lx%s", static_cast<unsigned long>(crc),
                  Version::CFileVersion(file).ModuleVersion().c_str());
    report->SetModVersion(version);

    std::vector<char> kind;
    if (module.LoadRawData(resKind, rtRCData, kind) && kind.size() == 4) {
        std::uint32_t value = 0;
        // Assembles a little-endian number from the last byte down: 02 01 00 00 gives 258. Without
        // the unsigned char cast, a byte of 0x80 or more could sign-extend and overwrite the
        // higher bytes with ones.
        for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(kind[i]);
        report->SetKind(static_cast<std::int32_t>(value));
    }
    text.clear();
    if (module.LoadText(resInvisible, text)) report->SetInvisible(Atol32(text) != 0);
    *bytes = std::move(data);
}

// Returns true also when the same version is already stored, so repeating an install counts as
// success. A System::Exception from any step becomes false, with its text in *error unless error
// is null.
bool CReportMgr::InstallReport(const std::string& file, std::string* error) {
    try {
        Log::WriteToLog("Установка отчёта %s...", file.c_str());
        // The id -1 stands for a module that carries none; such a row skips the search for a
        // predecessor and is inserted directly.
        CReport row(-1, 0.0, std::string(), std::string());
        std::vector<char> bytes;
        // Reading comes before the connection is taken, so a refused module starts no transaction.
        ReadReportModule(file, &row, &bytes);

        // The old row goes and the new one comes in one transaction: a failed insert keeps
        // the old row.
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        bool install = true;
        if (row.Id() != -1) {
            const CReport stored = ById(row.Id());
            // The id is compared again because ById returns a report in every case; a different id
            // means that no row is stored under this one.
            if (stored.Id() == row.Id()) {
                // Versions are compared for equality, not for age, so a module with an older
                // version number also replaces the stored row.
                if (stored.ModVersion() != row.ModVersion()) {
                    Log::WriteToLog("Удаление старого отчёта с версией %s...", stored.ModVersion().c_str());
                    RemoveItem(stored);
                } else {
                    install = false;
                    Log::WriteToLog("Устанавливаемый отчёт с версией %s уже есть в базе. Обновление не требуется",
                                    row.ModVersion().c_str());
                }
            }
        }
        if (install) {
            Log::WriteToLog("Вставка отчёта %s с версией %s в БД...", file.c_str(), row.ModVersion().c_str());
            InsertItem(row);
        }
        transaction->Commit();
        Log::WriteToLog("Копирование отчёта %s в каталог с отчётами не требуется.", file.c_str());
        return true;
    } catch (const System::Exception& e) {
        Log::WriteToLog("Ошибка при установке файла отчёта %s: %s", file.c_str(), Except::LogText(e.what()).c_str());
        Clear();  // the in-memory rows may no longer match the rolled-back table
        if (error) *error = e.what();
        return false;
    }
}

// Removes one row per call, the first whose name equals the given one exactly. Errors are not
// caught here, unlike in InstallReport, so the caller must handle them.
bool CReportMgr::UninstallReport(const std::string& name) {
    Log::WriteToLog("Удаление отчёта %s...", name.c_str());
    Refresh();
    CReport found;
    bool any = false;
    {
        SystemHelper::CCSGuard guard(Lock());
        for (auto it = Begin(); it != End(); ++it)
            if (it->Name() == name) {
                // The row is copied while the lock is held, so RemoveItem can run after the guard
                // is gone without relying on the iterator.
                found = *it;
                any = true;
                break;
            }
    }
    if (!any) return false;
    Log::WriteToLog("Удаление отчёта %s из БД...", name.c_str());
    RemoveItem(found);
    Log::WriteToLog("Удаление отчёта %s завершено успешно.", name.c_str());
    return true;
}

}  // namespace Report
