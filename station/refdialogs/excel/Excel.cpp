/*
 * Wraps one in-memory workbook behind simple sheet and cell calls and gives its failures a numeric
 * code. The calls that touch the workbook run inside Guarded and reach it through Book(), which
 * throws once Close has moved the workbook out. The single-cell setters and getters are 1 by 1
 * cases of SetValues and GetValues; the getters then convert the cell by its kind, outside
 * Guarded, so a conversion error carries no code. Whether Close writes the file is settled at
 * construction by m_ReadOnly.
 */
#include "station/refdialogs/excel/Excel.h"

#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/xlsx/Workbook.h"
#include "foundation/Helper/PickerDates.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

#include <cmath>

namespace Excel {

namespace {

// Runs one operation; its failures become the system error with the operation's code.
template <class F>
void Guarded(int code, const std::string& descript, F&& body)
{
    // Handlers are tried from top to bottom, so the workbook's own error has to stay ahead of the
    // general one to be reported as a handled file error.
    try {
        body();
    } catch (const Xlsx::CError& e) {
        // The workbook refused (damaged, no workbook, a name it is not written under): the
        // operator's file, not a fault of the program.
        Except::RaiseHandledError(descript, e.what(), code, Except::EHandledKind::FileRead);
    } catch (const std::exception& e) {
        Except::RaiseError(descript, e.what(), code);
    }
}

// Compares the ending only, in any letter case: "A.XLS" matches, "a.xlsx" does not, because its
// last four characters are "xlsx".
bool HasXlsExtension(const std::string& fileName)
{
    const QString name = QString::fromStdString(fileName);
    return name.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive);
}

QString NumberText(double v)
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives 0.3 with the locale's
    // decimal sign, not 0.30000000000000004. The locale also groups thousands, so the separators
    // are removed afterwards and 1234.5 has no gap after the 1.
    QString text = QLocale().toString(v, 'g', 15);
    text.remove(QLocale().groupSeparator());
    return text;
}

// Day 0 of the day count; a bare time of day is stored on this date.
QDate EpochDate() { return QDate(1899, 12, 30); }

// The day and the time of day of a TDateTime, as the class library shows a moment: the date
// alone at midnight, the time alone on day 0.
QString DateText(double days)
{
    const QDate date = Helper::DateOf(days);
    const QTime time = Helper::TimeOf(days);
    const QString timeText = time.toString(QStringLiteral("HH:mm:ss"));
    const QString dateText = QLocale().toString(date, QLocale::ShortFormat);
    // Day 0 is tested before midnight, so 0.0 comes out as "00:00:00" and not as a date. For
    // example, 0.75 gives "18:00:00", while 2.0 gives only the date 01.01.1900 in the locale's
    // short format.
    if (date == EpochDate())
        return timeText;
    if (time == QTime(0, 0))
        return dateText;
    return dateText + ' ' + timeText;
}

double TextToDate(const std::string& text)
{
    const QString t = QString::fromStdString(text).trimmed();
    const QLocale locale;
    // Each format is tried as a full moment, then as a time, then as a date, and the first valid
    // reading wins. A bare "06:00" is joined to day 0, a bare date to midnight.
    for (const auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime dt = locale.toDateTime(t, format);
        if (dt.isValid())
            return Helper::JoinDateTime(dt.date(), dt.time());
        const QTime time = locale.toTime(t, format);
        if (time.isValid())
            return Helper::JoinDateTime(EpochDate(), time);
        const QDate date = locale.toDate(t, format);
        if (date.isValid())
            return Helper::JoinDateTime(date, QTime(0, 0));
    }
    // Last resort for text the locale does not recognise. Whatever the parser reports is replaced
    // by one conversion message, so callers see the same error for every unreadable text.
    try {
        return Helper::TextToDateTime(text);
    } catch (const std::exception&) {
        throw System::Exception("Could not convert variant of type (String) into type (Date)");
    }
}

}  // namespace

CExcel::CExcel(const std::string& fileName, bool open) : m_FileName(fileName), m_ReadOnly(open)
{
    // The extension check sits inside Guarded so that a refused name is reported like any other
    // failure to open, with code 67 and the file name.
    Guarded(67, "Ошибка при открытии файла " + fileName, [&] {
        // .xls workbooks are read (through libfreexl), never written.
        if (!open && HasXlsExtension(fileName))
            throw Xlsx::CError("Книга записывается только в формате .xlsx");
        if (open) {
            m_Book = std::make_unique<Xlsx::CWorkbook>(Xlsx::CWorkbook::Open(fileName));
        } else {
            // The new workbook is kept only after the first save has succeeded, so an unwritable
            // path shows up here and not after the caller has filled the sheets.
            auto book = std::make_unique<Xlsx::CWorkbook>();
            book->AddSheet("Лист1");
            book->Save(fileName);
            m_Book = std::move(book);
        }
    });
}

CExcel::~CExcel()
{
    // Destructors are noexcept by default: an exception leaving this one would end the program.
    // After an explicit Close the call below finds no workbook and does nothing.
    try {
        Close();
    } catch (const std::exception& e) {
        // Possibly unwinding from another failure: logged only.
        Except::CException("", e.what(), 95);
    }
}

void CExcel::Close()
{
    Guarded(754, "", [&] {
        // The pointer is taken out before saving, so the object counts as closed even when Save
        // throws, and the destructor does not try to save a second time.
        std::unique_ptr<Xlsx::CWorkbook> book = std::move(m_Book);
        // Only a workbook we created is ours to write; one opened for reading stays untouched.
        if (book && !m_ReadOnly)
            book->Save(m_FileName);
    });
}

void CExcel::SetVisible(bool) {}

// Call it inside Guarded only: the error for a closed workbook gets its code and description
// there.
Xlsx::CWorkbook& CExcel::Book()
{
    if (!m_Book)
        throw Xlsx::CError("Книга закрыта");
    return *m_Book;
}

void CExcel::SheetNames(std::vector<std::string>& names)
{
    Guarded(126, "", [&] {
        names.clear();
        names = Book().SheetNames();
    });
}

// Case-sensitive comparison. The list comes through SheetNames, so on a closed workbook AddSheet,
// DeleteSheet and UsedRange fail here with code 126, before their own codes apply.
bool CExcel::HasSheet(const std::string& name)
{
    std::vector<std::string> names;
    SheetNames(names);
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}

void CExcel::AddSheet(const std::string& name, const std::string& before, const std::string& after)
{
    if (HasSheet(name))
        return;
    Guarded(322, "", [&] {
        // A given "before" takes precedence and "after" is then dropped. With neither given, the
        // last sheet becomes the neighbour: in a workbook holding only "Лист1" the new sheet
        // follows "Лист1".
        std::string afterName = after;
        if (before.empty() && after.empty()) {
            const auto names = Book().SheetNames();
            if (!names.empty())
                afterName = names.back();
        }
        Book().AddSheet(name, before, before.empty() ? afterName : std::string());
    });
}

void CExcel::DeleteSheet(const std::string& name)
{
    if (!HasSheet(name))
        return;
    Guarded(345, "Ошибка при удалении листа " + name, [&] { Book().DeleteSheet(name); });
}

void CExcel::UsedRange(const std::string& sheet, int& firstRow, int& firstColumn, int& rowCount, int& columnCount)
{
    if (!HasSheet(sheet))
        return;
    Guarded(242, "", [&] {
        // Filled through locals so that the caller's four values change together, and only after
        // the workbook has answered.
        int r = 1, c = 1, rows = 0, cols = 0;
        Book().Sheet(sheet)->UsedRange(r, c, rows, cols);
        firstRow = r;
        firstColumn = c;
        rowCount = rows;
        columnCount = cols;
    });
}

void CExcel::SetValues(const std::string& sheet, int row, int column, int rowCount, int columnCount,
                       const Xlsx::CValue& value)
{
    Guarded(271, "", [&] {
        Xlsx::CSheet* s = Book().Sheet(sheet);
        if (!s)
            throw Xlsx::CError("Лист \"" + sheet + "\" не найден");
        // The counts are sizes, not end positions: row 2 with rowCount 3 writes rows 2, 3 and 4,
        // and a count of zero writes nothing.
        for (int r = row; r < row + rowCount; ++r)
            for (int c = column; c < column + columnCount; ++c)
                s->SetCell(r, c, value);
    });
}

void CExcel::GetValues(const std::string& sheet, int firstRow, int firstColumn, int lastRow, int lastColumn,
                       std::vector<Xlsx::CValue>& values)
{
    Guarded(424, "Ошибка при получении значений с листа " + sheet, [&] {
        const Xlsx::CSheet* s = Book().Sheet(sheet);
        if (!s)
            throw Xlsx::CError("Лист \"" + sheet + "\" не найден");
        // Both ends are inclusive, so a single cell has equal first and last positions. The old
        // contents of values are dropped only after the sheet and the range have passed.
        if (firstRow < 1 || firstColumn < 1 || lastRow < firstRow || lastColumn < firstColumn)
            throw Xlsx::CError("Неверный диапазон ячеек");
        values.clear();
        // Row-major order: for rows 1 to 2 and columns 1 to 3, cell (2, 1) lands at index 3.
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = firstColumn; c <= lastColumn; ++c)
                values.push_back(s->Cell(r, c));
    });
}

void CExcel::SetCell(const std::string& sheet, int row, int column, const std::string& text)
{
    SetValues(sheet, row, column, 1, 1, Xlsx::CValue::FromText(text));
}

void CExcel::SetCell(const std::string& sheet, int row, int column, double value)
{
    SetValues(sheet, row, column, 1, 1, Xlsx::CValue::FromNumber(value));
}

void CExcel::SetCell(const std::string& sheet, int row, int column, System::TDateTime value)
{
    SetValues(sheet, row, column, 1, 1, Xlsx::CValue::FromDate(value.Val));
}

std::string CExcel::GetString(const std::string& sheet, int row, int column)
{
    std::vector<Xlsx::CValue> values;
    GetValues(sheet, row, column, row, column, values);
    // A 1 by 1 block that was read without an error holds exactly one value.
    const Xlsx::CValue& v = values.at(0);
    switch (v.Kind) {
    case Xlsx::CValue::Empty: return {};
    case Xlsx::CValue::Number: return NumberText(v.Num).toStdString();
    case Xlsx::CValue::Date: return DateText(v.Num).toStdString();
    case Xlsx::CValue::Boolean: return v.Num != 0 ? "True" : "False";
    case Xlsx::CValue::Text:
    case Xlsx::CValue::Error: return v.Str;
    }
    return {};
}

double CExcel::GetDateTime(const std::string& sheet, int row, int column)
{
    std::vector<Xlsx::CValue> values;
    GetValues(sheet, row, column, row, column, values);
    const Xlsx::CValue& v = values.at(0);
    switch (v.Kind) {
    case Xlsx::CValue::Empty: return 0;
    case Xlsx::CValue::Number:
    case Xlsx::CValue::Date: return v.Num;
    // True counts as -1, as in variant conversion, which makes it the day before day 0.
    case Xlsx::CValue::Boolean: return v.Num != 0 ? -1.0 : 0.0;
    case Xlsx::CValue::Text: return TextToDate(v.Str);
    case Xlsx::CValue::Error: break;
    }
    throw System::Exception("Could not convert variant of type (Error) into type (Date)");
}

// Row 3, column 2 gives "B3".
std::string CExcel::CellName(int row, int column) { return Xlsx::ColumnName(column) + std::to_string(row); }

}  // namespace Excel
