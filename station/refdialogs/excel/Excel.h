#pragma once
// Excel::CExcel: one workbook file and the few sheet and cell operations of the tracker and
// time-scheme exchanges, over .xlsx files read and written directly. Rows and columns from 1;
// sheets by exact name. A failing operation logs "Exception: Code: %d, Descript: %s, Ext: %s"
// with its code and raises System::Exception "<description>\r<reason>"; a refusal of the
// workbook itself (damaged, no workbook, an .xls name to write) is the handled error of an
// unreadable file (Except::EHandledKind::FileRead): a box, no trap report.
//
// A workbook opened to be read is never written back; a created one is saved at once and on
// Close. A binary .xls workbook is read like an .xlsx one; a new workbook is always .xlsx (an
// .xls name fails to be created, code 67).
#include "platform/system/DateTime.h"

#include <memory>
#include <string>
#include <vector>

namespace Xlsx {
class CWorkbook;
struct CValue;
}  // namespace Xlsx

namespace Excel {

class CExcel {
public:
    // open: read the existing file; otherwise a new workbook with one sheet, saved under the
    // name at once. Code 67 "Ошибка при открытии файла <name>".
    CExcel(const std::string& fileName, bool open);
    // Closes; a failure is logged (code 95), never raised.
    ~CExcel();
    CExcel(const CExcel&) = delete;
    CExcel& operator=(const CExcel&) = delete;

    // Saves a created workbook and lets it go (code 754); afterwards no sheet operation works.
    void Close();
    // There is no spreadsheet window: nothing to show.
    void SetVisible(bool visible);

    void SheetNames(std::vector<std::string>& names);  // code 126
    bool HasSheet(const std::string& name);
    // Nothing when the name exists; both neighbours empty: after the last sheet. Code 322.
    void AddSheet(const std::string& name, const std::string& before = {}, const std::string& after = {});
    // Nothing for a missing sheet. Code 345 "Ошибка при удалении листа <name>".
    void DeleteSheet(const std::string& name);
    // The rectangle of the cells present (an empty sheet: row 1, column 1, no rows or columns);
    // the outputs stay as they were for a missing sheet. Code 242.
    void UsedRange(const std::string& sheet, int& firstRow, int& firstColumn, int& rowCount, int& columnCount);

    // Every cell of the block gets the value. Code 271.
    void SetValues(const std::string& sheet, int row, int column, int rowCount, int columnCount,
                   const Xlsx::CValue& value);
    // The block row by row. Code 424 "Ошибка при получении значений с листа <sheet>".
    void GetValues(const std::string& sheet, int firstRow, int firstColumn, int lastRow, int lastColumn,
                   std::vector<Xlsx::CValue>& values);

    void SetCell(const std::string& sheet, int row, int column, const std::string& text);
    void SetCell(const std::string& sheet, int row, int column, double value);
    void SetCell(const std::string& sheet, int row, int column, System::TDateTime value);
    // Numbers and dates in the user's locale, an empty cell as empty text.
    std::string GetString(const std::string& sheet, int row, int column);
    // A number or date as days since 30.12.1899, a text in the locale's date or time format
    // (or dd.mm.yyyy hh:nn:ss), an empty cell 0. Other texts raise the conversion error.
    double GetDateTime(const std::string& sheet, int row, int column);

    static std::string CellName(int row, int column);

private:
    Xlsx::CWorkbook& Book();

    std::string m_FileName;
    std::unique_ptr<Xlsx::CWorkbook> m_Book;
    bool m_ReadOnly = false;
};

}  // namespace Excel
