// Binary .xls workbooks (Excel 97-2003 and older BIFF) read through libfreexl into the same
// sheets and cells as an .xlsx package: read only, never written.
#include "platform/xlsx/Workbook.h"

#include <freexl.h>

#include <QDate>
#include <QString>
#include <QTime>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace Xlsx {

namespace {

// Deleter that lets a unique_ptr own the freexl handle, so every exit from OpenXls, including a
// thrown CError, closes the book.
struct CFreexlClose {
    void operator()(const void* handle) const {
        if (handle) freexl_close(handle);
    }
};
using TFreexlHandle = std::unique_ptr<const void, CFreexlClose>;

// Turns a freexl status into the message shown to the user. The two named codes get their own
// text; the rest share one that carries the number, so an unexpected code can still be told apart.
std::string FreexlError(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return "Файл не найден или не читается";
        case FREEXL_INSUFFICIENT_MEMORY:
            return "Недостаточно памяти для чтения книги .xls";
        default:
            return "Файл не является книгой .xls или повреждён (код " + std::to_string(code) + ")";
    }
}

// Each freexl call in OpenXls that returns a status goes through here, so a failure leaves as
// CError and the outputs of that call are not used.
void Check(int code) {
    if (code != FREEXL_OK) throw CError(FreexlError(code));
}

// freexl hands dates and times over as ISO texts: "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS".
double IsoToDays(const char* text, unsigned char type) {
    const QString t = QString::fromUtf8(text ? text : "");
    // Day 0 of the spreadsheet day count. With this start 1900-03-01 becomes 61 and 2000-01-01
    // becomes 36526.
    const QDate epoch(1899, 12, 30);
    QDate date = epoch;
    QTime time(0, 0);
    if (type == FREEXL_CELL_DATE) {
        date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    } else if (type == FREEXL_CELL_TIME) {
        time = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
    } else {
        // The first 10 characters are the date; position 11 skips the separator after it, so
        // "2000-01-01 18:00:00" splits into "2000-01-01" and "18:00:00".
        date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        time = QTime::fromString(t.mid(11), QStringLiteral("HH:mm:ss"));
    }
    // A null or empty text also ends here, because it parses to an invalid date or time.
    if (!date.isValid() || !time.isValid()) throw CError("Неверная дата в книге .xls: " + t.toStdString());
    // Whole days plus the fraction of the day: 2000-01-01 18:00:00 gives 36526 + 64800000 /
    // 86400000 = 36526.75. A time alone keeps the epoch as its date and so yields only the
    // fraction, 0.5 for noon.
    return static_cast<double>(epoch.daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

// Decides by the first 8 bytes and not by the file's extension. A file that cannot be opened or is
// shorter than 8 bytes gives false, not an error.
bool CWorkbook::IsXls(const std::string& fileName) {
    static const unsigned char kCompoundFile[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::ifstream in(fileName, std::ios::binary);
    char head[8] = {};
    if (!in.read(head, sizeof head)) return false;
    // Where char is signed, a byte 0xD0 reads as -48 and would not equal 208, hence the cast
    // before comparing.
    return std::equal(std::begin(head), std::end(head), std::begin(kCompoundFile),
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

// Copies the workbook cell by cell into a CWorkbook. The limits are checked along the way, and
// exceeding one throws, so no partly filled book is returned.
CWorkbook CWorkbook::OpenXls(const std::string& fileName, const CLimits& limits) {
    std::error_code error;
    const auto size = std::filesystem::file_size(fileName, error);
    if (error) throw CError(FreexlError(FREEXL_FILE_NOT_FOUND));
    // Checked before freexl_open, so an oversized file is refused before freexl reads it.
    if (size > limits.MaxTotalBytes) throw CError("Книга .xls слишком велика");
    const void* raw = nullptr;
    const int opened = freexl_open(fileName.c_str(), &raw);
    TFreexlHandle handle(raw);  // freed even when the open failed
    Check(opened);

    unsigned int sheetCount = 0;
    Check(freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheetCount));
    if (sheetCount > static_cast<unsigned>(limits.MaxSheets)) throw CError("Слишком много листов в книге");
    CWorkbook book;
    std::size_t cells = 0, textBytes = 0;
    for (unsigned int s = 0; s < sheetCount; ++s) {
        const char* name = nullptr;
        Check(freexl_get_worksheet_name(raw, static_cast<unsigned short>(s), &name));
        // The dimension and cell calls below take no sheet number: they work on the active sheet,
        // so this selection has to come first.
        Check(freexl_select_active_worksheet(raw, static_cast<unsigned short>(s)));
        unsigned int rows = 0;
        unsigned short columns = 0;
        Check(freexl_worksheet_dimensions(raw, &rows, &columns));
        CSheet& sheet = book.AddSheet(name ? name : "");
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                Check(freexl_get_cell_value(raw, r, c, &cell));
                CValue value;
                switch (cell.type) {
                    case FREEXL_CELL_NULL:
                        // Continues the column loop, so an empty cell is neither stored nor
                        // counted towards MaxCells.
                        continue;
                    case FREEXL_CELL_INT:
                        value = CValue::FromNumber(cell.value.int_value);
                        break;
                    case FREEXL_CELL_DOUBLE:
                        value = CValue::FromNumber(cell.value.double_value);
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                        value = CValue::FromText(cell.value.text_value ? cell.value.text_value : "");
                        textBytes += value.Str.size();
                        break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        value = CValue::FromDate(IsoToDays(cell.value.text_value, cell.type));
                        break;
                    default:
                        continue;
                }
                // Both counters run over the whole book, not per sheet. With MaxCells at 100 the
                // 100th stored cell passes and the 101st throws.
                if (++cells > limits.MaxCells) throw CError("Слишком много ячеек в книге");
                if (textBytes > limits.MaxTextBytes) throw CError("Слишком много текста в книге");
                // freexl counts rows and columns from 0, SetCell is given them from 1: the top
                // left cell goes in as (1, 1).
                sheet.SetCell(static_cast<int>(r) + 1, c + 1, value);
            }
    }
    return book;
}

}  // namespace Xlsx
